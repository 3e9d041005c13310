run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
watch_on_terminal := 1;
image A, B, C, D, E;
% A line with the round nib of diameter 3 (an octagon): 13 + 13 + 11 pixels.
A := empty_image;
paint A stroked (0.3,0.2) line (10.3,0.2) using round_nib scale_by 3;
peek weight_sum A;
prune A retain (1, 3); peek A;
% A vertical line with a square nib: 2 columns, 7 rows.
B := empty_image;
paint B stroked (0.3,0.2) line (0.3,5.2)
  using to_nib ((-1,-1) line (1,-1) line (1,1) line (-1,1) line closed);
peek weight_sum B;
prune B retain (1, 3); peek B;
% A box filled with the octagon: 7 by 6 pixels less the two top corners.
C := empty_image;
paint C filled (0.3,0.2) line (4.3,0.2) line (4.3,3.2) line (0.3,3.2) line closed
  using round_nib scale_by 3;
peek weight_sum C;
prune C retain (1, 3); peek C;
% A dot: the octagon at one point covers 7 pixel centres.
D := empty_image;
paint D stroked (2.3,3.4) using round_nib scale_by 3;
peek weight_sum D;
prune D retain (1, 3); peek D;
% A flat ellipse (a hexagon) along a line, weighted 2.
E := empty_image;
paint E stroked (0.3,0.2) line (6.3,0.2) using round_nib xscale_by 4 yscale_by 2 weighted 2;
peek weight_sum E;
prune E retain (1, 3); peek E;
finish
