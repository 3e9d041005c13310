% Windows with nothing to show them: opened, recorded and checked all the same.
run_nonstop;
brackets ( );
image v; v := empty_image;
window 0 top_left (8, 8) bottom_right (40, 40) anchor (0, 0);
view v onto 0;
view v onto 1;
window 1 top_left (50, 50) bottom_right (10, 10) anchor (0, 0);
view v onto 1;
window 15 top_left (0, 0) bottom_right (1000, 1000) anchor (3, 4);
view v onto 15;
view v onto 15.4;
view v onto 15.5;
window -1 top_left (0, 0) bottom_right (1, 1) anchor (0, 0);
window 2 top_left (0, 0) bottom_right (1, 1);
window 2 top_left (0, 0) bottom_right (1, 1) anchor (a, 0);
view v onto 2;
finish
