run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image V; V := empty_image;
paint V filled (-3000,-2990) line (3000,2990) line (-3000,2990) line closed;
peek 1;
finish
