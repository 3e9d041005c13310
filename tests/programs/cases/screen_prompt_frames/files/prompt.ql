% A picture shown, an error that asks at the terminal, the picture shown again.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image v; v := empty_image;
paint v filled (0,0) line (12,0) line (12,20) line (0,20) line closed;
paint v filled (4,4) line (4,16) line (8,16) line (8,4) line closed;
window 0 top_left (8, 8) bottom_right (40, 40) anchor (-6, 24);
view v onto 0;
view v onto 4;
view v onto 0;
finish
