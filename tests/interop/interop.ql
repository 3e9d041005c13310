% The font of the interoperability test (tests/interop/check_interop.py): four glyphs,
% filled and drawn with a pen, with their dimensions, a kern and a ligature. The checks
% expect exactly what is declared here; change both together.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;

body_size := 8;                       % the design size, in points
px_per_pt_x := 2; px_per_pt_y := 2;   % 2 pixels per point
make_font := 1;                       % write the metric file
proof_level := 1;                     % titles go into the raster font as well
"interop test font";                  % a title
remark "specials must not disturb a reader";
remark_number 7;

image V;

% "A" (65): a block with a counter. The outline runs counterclockwise and adds 1, the
% counter runs clockwise and takes it away again: columns 1..8 of rows 0..13 are black
% except columns 3..6 of rows 6..10.
V := empty_image;
paint V filled (1,0) line (9,0) line (9,14) line (1,14) line closed;
paint V filled (3,6) line (3,11) line (7,11) line (7,6) line closed;
glyph_code := 65; glyph_width := 6; glyph_height := 7; glyph_depth := 0;
glyph_italic := 0; glyph_dx := 12;
emit V;

% "B" (66): a bar drawn with a round pen of diameter 3: rows -1 and 0 are black from
% column -1 to 11, row 1 (where the pen is narrower) from 0 to 10.
V := empty_image;
paint V stroked (0.3,0.2) line (10.3,0.2) using round_nib scale_by 3;
glyph_code := 66; glyph_width := 7; glyph_height := 1; glyph_depth := 1;
glyph_italic := 0; glyph_dx := 14;
emit V;

% "C" (67): an arch drawn with a round pen along a curve.
V := empty_image;
paint V stroked (2,1) join (6,10) join (10,1) using round_nib scale_by 2;
glyph_code := 67; glyph_width := 5; glyph_height := 6; glyph_depth := 0;
glyph_italic := 1; glyph_dx := 10;
emit V;

% "_" (95): a block wholly below the baseline, columns 0..7 of rows -5..-3. Its
% escapement is not a whole number of pixels.
V := empty_image;
paint V filled (0,-5) line (8,-5) line (8,-2) line (0,-2) line closed;
glyph_code := 95; glyph_width := 4; glyph_height := 0; glyph_depth := 2;
glyph_italic := 0; glyph_dx := 8.5;
emit V;

% "A" followed by "A" becomes "C"; "A" followed by "B" moves closer by one point.
ligkern "A": "A" lig "C", "B" kern_by -1;
finish
