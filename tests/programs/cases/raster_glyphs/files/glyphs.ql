% Four glyphs, two of them with the same code, with remarks, a title and offsets.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image V, W; V := empty_image; W := empty_image;
body_size := 16;
paint V filled (0,0) line (3,0) line (3,2) line (0,2) line closed;
paint V filled (1,3) line (2,3) line (2,4) line (1,4) line closed;
glyph_code := 65; glyph_dx := 4; glyph_width := 4;
emit V;
"not written: proof_level is 0";
proof_level := 1;
"with proofs";
remark "after A"; remark_number -1.5;
offset_x := 2; offset_y := -1;
glyph_code := 66; glyph_dx := 3.5; glyph_width := 2.5;
emit W;
offset_x := 0; offset_y := 0;
glyph_code := 65; glyph_dx := 4; glyph_width := 4;
emit V;
glyph_code_ext := 1; glyph_code := 67; glyph_dx := 5; glyph_width := 5;
emit V shift_by (0, -1);
finish
