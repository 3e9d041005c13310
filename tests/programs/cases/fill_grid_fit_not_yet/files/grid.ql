run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image V; V := empty_image;
grid_fit := 2;
paint V filled (0,0) line (3,0) line (3,2) line (0,2) line closed;
peek weight_sum V;
finish
