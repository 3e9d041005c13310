% A circle of radius 5 about the origin, and the same circle shifted by fractions of a
% pixel. Grid fitting puts the extremes of each shifted copy back on the grid lines
% x = +-5 and y = +-5, so every copy covers the same 80 pixels as the first one; without
% it the shifted copies cover 79 and 76 pixels.
run_scrolling;
brackets ( );
curve c;
c = (5,0) join (0,5) join (-5,0) join (0,-5) join closed;
image Z, A, B, D;
Z := empty_image; A := empty_image; B := empty_image;
grid_fit := 1;
paint Z filled c;
paint A filled c shift_by (0.3, 0.2);
paint B filled c shift_by (-0.4, 0.45);
peek weight_sum Z, weight_sum A, weight_sum B;
% The pixels in which two pictures differ.
D := A - Z; prune D wipe (0, 0); peek weight_sum D;
D := B - Z; prune D wipe (0, 0); peek weight_sum D;
watch_on_terminal := 1;
peek B;
watch_on_terminal := 0;
% With a grain of 2 the extremes go to even lines: 5.3 and -4.7 both to the right by
% 0.7, 5.2 and -4.8 both up by 0.8: the circle about (1, 1).
grain := 2;
image G; G := empty_image;
paint G filled c shift_by (0.3, 0.2);
peek weight_sum G;
watch_on_terminal := 1;
peek G;
watch_on_terminal := 0;
grain := 0;
grid_fit := 0;
A := empty_image; B := empty_image;
paint A filled c shift_by (0.3, 0.2);
paint B filled c shift_by (-0.4, 0.45);
peek weight_sum A, weight_sum B;
finish
