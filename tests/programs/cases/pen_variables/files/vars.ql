run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
watch_on_terminal := 1;
nib q, r;
q := round_nib scale_by 3;
r := q;
peek q;
peek nib_offset (0,1) in q;
image V; V := empty_image;
paint V stroked (0.3,0.2) line (10.3,0.2) using r;
peek weight_sum V;
% The octagon outlives its first variable, and goes with the second.
q := empty_nib;
peek weight_sum V, nib_offset (1,0) in r;
r := round_nib;
peek q, r;
% A pen transformed becomes its polygon, transformed.
peek to_curve (r scale_by 2), to_curve (r shift_by (1,0));
peek to_curve (empty_nib shift_by (2,3)), empty_nib scale_by 2;
peek to_curve ((round_nib scale_by 3) scale_by 2);
% A pen met by an operation that does not take it is still given back.
peek nib_offset 3 in round_nib;
finish
