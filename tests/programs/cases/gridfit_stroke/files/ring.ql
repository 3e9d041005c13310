% A circle of radius 5 drawn along and back with a square nib one pixel wide. For a
% doubled path the grid position is chosen for the middle of the nib's two extremes
% (here its edges at +-0.5), so the extremes of the circle go to x + 0.5 and y + 0.5 on
% whole numbers: shifted by (0.3, 0.2) it becomes the circle about (0.5, 0.5), shifted
% by (-0.4, 0.45) the one about (-0.5, 0.5). Both rings have the same 40 pixels, one
% column apart: those whose centres lie within half a pixel (across or up) of the
% circle.
run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
curve c, square;
c = (5,0) join (0,5) join (-5,0) join (0,-5) join closed;
square = (-0.5,-0.5) line (0.5,-0.5) line (0.5,0.5) line (-0.5,0.5) line closed;
image A, B;
A := empty_image; B := empty_image;
grid_fit := 1;
paint A stroked c shift_by (0.3, 0.2) using to_nib square;
paint B stroked c shift_by (-0.4, 0.45) using to_nib square;
peek weight_sum A, weight_sum B;
prune A retain (1, 3); prune B retain (1, 3);
watch_on_terminal := 1;
peek A, B;
finish
