run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image V; V := empty_image;
curve eight;
eight = (0,0) line (2,2) line (2,0) line (0,2) line closed;
peek turns eight;
turn_check := 2;
paint V filled eight;
peek 1;
finish
