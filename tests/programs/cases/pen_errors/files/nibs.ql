run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
watch_on_terminal := 1;
% Clockwise, with a reflex corner, with a point twice in a row, round twice:
peek to_curve to_nib ((0,0) line (0,2) line (3,0) line closed);
peek to_curve to_nib ((0,0) line (3,0) line (1,1) line (0,3) line closed);
peek to_curve to_nib ((0,0) line (3,0) line (3,0) line (0,2) line closed);
peek to_curve to_nib ((0,0) line (3,0) line (0,2) line (0,0) line (3,0) line (0,2) line closed);
% Not closed, and too large:
peek to_curve to_nib ((0,0) line (3,0));
peek nib_offset (1,0) in to_nib (5,5);
peek to_curve to_nib ((0,-1) line (4095.5,0) line (0,1) line closed);
peek to_curve to_nib ((0,-1) line (4095.4,0) line (0,1) line closed);
% Not a pen at all:
peek to_curve (3,4), nib_offset (1,0) in (0,0);
finish
