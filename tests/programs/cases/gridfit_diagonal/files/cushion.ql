% A cushion with corners at (+-4, 0) and (0, +-4) and sides that bulge out to a
% diagonal tangent halfway, at |x| + |y| = 5.125. The extremes are corners, so grid
% fitting along the axes leaves the outline alone (44 pixels either way). Fitting the
% diagonals too moves each halfway point out to |x| + |y| = 5.5 and stretches the
% sides with it: then the pixels with centres at (3.5, 1.5), (1.5, 3.5) and their
% mirror images are inside as well, 52 in all.
run_scrolling;
brackets ( );
curve cushion;
cushion = (4,0) join handles (3.5,2) and_also (2,3.5) join (0,4)
  join handles (-2,3.5) and_also (-3.5,2) join (-4,0)
  join handles (-3.5,-2) and_also (-2,-3.5) join (0,-4)
  join handles (2,-3.5) and_also (3.5,-2) join closed;
image A, B, C, D;
A := empty_image; B := empty_image; C := empty_image;
paint A filled cushion;
grid_fit := 1;
paint B filled cushion;
grid_fit := 2;
paint C filled cushion;
peek weight_sum A, weight_sum B, weight_sum C;
D := B - A; prune D wipe (0, 0); peek weight_sum D;
watch_on_terminal := 1;
peek C;
finish
