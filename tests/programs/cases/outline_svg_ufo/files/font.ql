% Outline export: four glyphs whose outlines can be written down by hand (a box with a
% hole, a glyph without ink, a box moved by offset_x, and an overlap kept by pruning,
% which no outline follows, so it is traced from its pixels), a kern and a ligature.
% One point is one pixel and the design size is 10 points: 100 font units per pixel.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
make_font := 1; body_size := 10; px_per_pt_x := 1; px_per_pt_y := 1;
image V;

V := empty_image;
paint V filled (0,0) line (6,0) line (6,9) line (0,9) line closed;
paint V filled (1,3) line (1,6) line (4,6) line (4,3) line closed;
glyph_code := code_of "A"; glyph_width := 7; glyph_height := 9; glyph_dx := 7;
emit V;

V := empty_image;
glyph_code := code_of "B"; glyph_width := 3; glyph_height := 0; glyph_dx := 3;
emit V;

V := empty_image;
paint V filled (0,0) line (3,0) line (3,3) line (0,3) line closed;
offset_x := 2;
glyph_code := code_of "C"; glyph_width := 5; glyph_height := 3; glyph_dx := 5;
emit V;
offset_x := 0;

V := empty_image;
paint V filled (0,0) line (6,0) line (6,3) line (0,3) line closed;
paint V filled (3,0) line (9,0) line (9,6) line (3,6) line closed;
prune V retain (2, 3);
glyph_code := code_of "D"; glyph_width := 9; glyph_height := 3; glyph_dx := 9;
emit V;

ligkern "A": "A" lig "C", "B" kern_by -1;
finish
