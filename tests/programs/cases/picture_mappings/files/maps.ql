% Images mapped onto the raster: each result is compared with the rectangle it must be,
% by counting the pixels it has too many and too few.
run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
macro rect (value left, bottom, right, top) =
  ((left, bottom) line (right, bottom) line (right, top) line (left, top) line closed)
end_macro;
macro expect (value left, bottom, right, top) =
  W := empty_image; paint W filled rect (left, bottom, right, top);
  D := M - W; prune D retain (1, 1); T := weight_sum D;
  D := M - W; prune D retain (-1, -1);
  say "too many " & digits T & ", too few " & digits weight_sum D
end_macro;
image V, W, D, M; number T;
V := empty_image; paint V filled rect (0, 0, 3, 2);
M := V; expect (1, 0, 4, 2);  % the check itself: one column each way
M := V shift_by (10, 5); expect (10, 5, 13, 7);
M := V xscale_by 2; expect (0, 0, 6, 2);
M := V scale_by 3; expect (0, 0, 9, 6);
M := V xscale_by -1; expect (-3, 0, 0, 2);
M := V yscale_by -2 shift_by (1, 0); expect (1, -4, 4, 0);
M := V rotate_by 90; expect (-2, 0, 0, 3);
M := V rotate_by -90 shift_by (0.4, -0.6); expect (0, -4, 2, -1);
M := V scale_by 0; say "emptied: " & digits weight_sum M;
M := V rotate_by 45; say "left as it was: " & digits weight_sum (M - V);
M := V shift_by (2000, 0) shift_by (2200, 0); expect (2000, 0, 2003, 2);
finish
