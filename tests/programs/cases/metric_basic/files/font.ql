% A small font's metrics: dimensions with zeros and repeats, a ligature/kern program
% with a boundary glyph and a boundary program, a next-larger list, a built-up recipe,
% header bytes and parameters. Nothing goes into the raster font.
proof_level := -1; make_font := 1; body_size := 10;
image blank; blank := empty_image;
glyph_code := code_of "A"; glyph_width := 7.5; glyph_height := 7; emit blank;
glyph_code := code_of "V"; emit blank;
glyph_code := code_of "f"; glyph_width := 3; glyph_italic := 0.5; emit blank;
glyph_code := code_of "i"; glyph_width := 2.5; glyph_height := 6.5; glyph_italic := 0;
emit blank;
glyph_code := code_of "("; glyph_width := 4; glyph_height := 7.5; glyph_depth := 2.5;
emit blank;
glyph_code := code_of ")"; emit blank;
glyph_code := 200; glyph_width := 5; glyph_height := 0; glyph_depth := 12; emit blank;
boundary_code := code_of " ";
ligkern "A": "V" kern_by -0.8, "T" kern_by -0.8;
ligkern "V": "A" kern_by -0.8;
ligkern "f": "i" lig 12, "f" lig_keep_both 11, boundary "f" kern_by 0.5;
next_larger "(": 200;
built_up 200: 0, ")", 0, "(";
header_data 9: 3, 65;
font_param 1: 0.25, 3.5, 5;
finish
