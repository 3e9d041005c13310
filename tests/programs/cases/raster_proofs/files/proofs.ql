% Long paint runs, a skip over blank rows, a file longer than 1024 bytes, a negative
% code extension, and a traced glyph moved by the offsets.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
macro box (value a, b, c, d) = (a,b) line (c,b) line (c,d) line (a,d) line closed end_macro;
image V, B; V := empty_image; B := empty_image;
px_per_pt_x := 2.5; px_per_pt_y := 3;
paint V filled box(0, 6, 300, 7);
paint V filled box(200, 0, 201, 1);
glyph_code := 1; glyph_dx := 300;
emit V;
loop i = 0 by 1 till 19: paint B filled box(2*i, 0, 2*i+1, 40); end_loop;
glyph_code := 2; glyph_code_ext := -1; glyph_dx := 40;
emit B;
glyph_code := 3; glyph_code_ext := 0; offset_x := -1; offset_y := 2;
watch_emits := 1; watch_on_terminal := 1;
V := empty_image; paint V filled box(0, 0, 2, 1);
emit V;
finish
