% The font of the outline interoperability test (outlines.sh): glyphs filled, drawn
% with pens, mapped, summed and pruned, one traced from its pixels and one without ink,
% with a kern and a ligature. 8 points at 4 pixels per point: 32 pixels to the em.
% Autorounding stays off, so the pixels follow the outlines.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
body_size := 8; px_per_pt_x := 4; px_per_pt_y := 4; make_font := 1;
image V, W;

% "O": a ring, the inner contour run clockwise.
V := empty_image;
paint V filled (12,0) join (23,12) join (12,25) join (1,12) join closed;
paint V filled (12,5) join (6,12) join (12,20) join (18,12) join closed;
glyph_code := code_of "O"; glyph_width := 6; glyph_height := 6.25; glyph_dx := 24; emit V;

% "S": a stroke with a round pen along a curve that turns twice.
V := empty_image;
paint V stroked (18,20) join (10,23) join (5,17) join (13,11) join (19,5) join (12,1) join (4,3)
  using round_nib scale_by 3.4;
glyph_code := code_of "S"; glyph_width := 6; glyph_height := 6; glyph_dx := 24; emit V;

% "D": a closed path filled with a pen, so the ink reaches out by the pen's size.
V := empty_image;
paint V filled (4,2) line (12,2) join (20,12) join (12,22) line (4,22) line closed
  using round_nib xscale_by 3 yscale_by 2;
glyph_code := code_of "D"; glyph_width := 6.5; glyph_height := 6; glyph_dx := 26; emit V;

% "L": two bars made from one by turning it and adding the two.
W := empty_image;
paint W filled (0,0) line (16,0) line (16,4) line (0,4) line closed;
V := W + (W rotate_by 90 shift_by (4, 0)) shift_by (3, 0);
glyph_code := code_of "L"; glyph_width := 5; glyph_height := 4; glyph_dx := 20; emit V;

% "X": two strokes crossing, their overlap counted once by pruning.
V := empty_image;
paint V stroked (3,1) join (21,23) using round_nib scale_by 3;
paint V stroked (3,23) join (21,1) using round_nib scale_by 3;
prune V retain (1, 3);
glyph_code := code_of "X"; glyph_width := 6; glyph_height := 6; glyph_dx := 24; emit V;

% "T": only the crossing of two bars is kept, which no outline can follow: traced.
V := empty_image;
paint V filled (2,10) line (22,10) line (22,15.5) line (2,15.5) line closed;
paint V filled (9.5,0) join (15,0) line (15,24) line (9.5,24) line closed;
prune V retain (2, 2);
glyph_code := code_of "T"; glyph_width := 6; glyph_height := 6; glyph_dx := 24; emit V;

% "space": no ink at all.
V := empty_image;
glyph_code := code_of " "; glyph_width := 2; glyph_height := 0; glyph_dx := 8; emit V;

ligkern "O": "S" kern_by -0.5, "L" lig "D";
finish
