% The outline export must not change the font files: this run, with the export, must
% write the same raster font file, metric file and terminal text as the run without it
% (make_expected.sh). Strokes, fills, erasing, pruning, mappings and sums all take part.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
make_font := 1; body_size := 8; px_per_pt_x := 2; px_per_pt_y := 2; proof_level := 1;
image V, W;

V := empty_image;
paint V filled (1,0) line (9,0) line (9,14) line (1,14) line closed;
paint V filled (3,6) line (7,6) line (7,11) line (3,11) line closed weighted -1;
glyph_code := 65; glyph_width := 5; glyph_height := 7; glyph_dx := 10; emit V;

V := empty_image; grid_fit := 1;
paint V stroked (2,1) join (6,10) join (10,1) using round_nib scale_by 2.4;
grid_fit := 0;
glyph_code := 66; glyph_width := 6; glyph_height := 6; glyph_dx := 12; emit V;

W := empty_image;
paint W stroked (0,0) join (8,3) join (2,7) join closed using round_nib xscale_by 3 yscale_by 1.2;
V := W rotate_by 90 shift_by (9, 0) + W xscale_by -1 shift_by (9, 9);
prune V retain (1, 3);
offset_y := -1;
glyph_code := 67; glyph_width := 5; glyph_height := 6; glyph_dx := 10; emit V;
offset_y := 0;

glyph_code := 68; emit empty_image;
ligkern "A": "B" kern_by -0.5, "C" lig "D";
finish
