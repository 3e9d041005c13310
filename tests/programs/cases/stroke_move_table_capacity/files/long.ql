run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image V; V := empty_image;
% Rising 4990 rows is drawn; 5200 rows at less than 45 degrees is one run too many.
paint V stroked (-3000,-2495) line (3000,2495) using round_nib;
peek weight_sum V > 0;
paint V stroked (-4000,-2600) line (4000,2600) using round_nib scale_by 2;
peek 1;
finish
