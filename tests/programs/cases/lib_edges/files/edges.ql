% Strokes given by their edges: a stem and a bar, the same stroke given the other way
% round, and a bowl.
add_device("unit", 72.27, 0, 0);
use_device("unit");
begin_font(10, 10);
begin_glyph(1, 12, 10, 0);
% A stem 4 wide from (5, 0) up to (5, 10): the edges lie 2 to the left and right.
edges(1, (5, 0), 4, 0); edges(2, (5, 10), 4, 0);
peek zl1, zr1, z2;
edge_stroke(1, 2);
% A bar 2 thick from (0, 5) to (10, 5): the nib turned upright.
edges(3, (0, 5), 2, 90); edges(4, (10, 5), 2, 90);
peek zl3, zr3;
edge_stroke(3, 4);
% The stem gets weight 1, the bar too, and 2 where they cross: 40 + 20 + 8 pixels.
peek weight_sum glyph;
end_glyph;
% Given downwards, the stroke runs clockwise round; it must be filled all the same.
begin_glyph(2, 12, 10, 0);
edges(1, (5, 10), 4, 0); edges(2, (5, 0), 4, 0);
edge_stroke(1, 2);
peek weight_sum glyph, turns edge_outline(1, 2);
end_glyph;
% A bowl: three knots on a half circle of radius 10, the nib across the stroke and 2 wide.
% Its area is about half a ring from radius 9 to 11: pi * (121 - 81) / 2, near 63.
begin_glyph(3, 24, 12, 0);
edges(1, (12, 0), 2, 90); edges(2, (22, 10), 2, 180); edges(3, (12, 20), 2, 270);
edge_stroke(1, 2, 3);
peek is_between(weight_sum glyph, 56, 70);
% The outline is the left edge forward, across, the right edge back and across again:
% not one pixel differs.
image by_hand; by_hand := empty_image;
paint by_hand filled zl1 join zl2 join zl3 line zr3 join zr2 join zr1 line closed;
image differ; differ := glyph - by_hand;
prune differ wipe (0, 0);
peek weight_sum differ;
end_glyph;
finish
