brackets ( );
image v; v := empty_image;
say "before the first window";
window 0 top_left (8, 8) bottom_right (40, 40) anchor (0, 0);
view v onto 0;
window 1 top_left (8, 8) bottom_right (40, 40) anchor (0, 0);
view v onto 1;
finish
