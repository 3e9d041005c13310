% Filling, erasing, stroking with square and broad pens, and fill_stroke. The device
% "unit" has one pixel to the point and no grid fitting, and the font one design unit to
% the pixel, so every outline below lies where it is written.
add_device("unit", 72.27, 0, 0);
use_device("unit");
begin_font(10, 10);
% Two overlapping fills and a hole erased where they overlap: the hole must be empty
% although its pixels had weight 2.
begin_glyph(1, 8, 6, 0);
fill(rectangle(0, 0, 6, 4)); fill(rectangle(0, 0, 3, 4));
erase(rectangle(2, 1, 4, 3));
peek weight_sum glyph;
end_glyph;
% A square of side 2 moved along a line: it sweeps the box from (0, 0) to (6, 2).
begin_glyph(2, 8, 6, 0);
use_pen(square_pen(2));
stroke((1, 1) line (5, 1));
end_glyph;
% The square (2, 2) to (4, 4) filled and its outline stroked with that pen: (1, 1) to (5, 5).
begin_glyph(3, 8, 6, 0);
fill_stroke(rectangle(2, 2, 4, 4));
end_glyph;
% A nib 6 wide and 2 thick turned upright, moved from (3, 3) to (7, 3): (2, 0) to (8, 6);
% then the middle of the stroke erased with a square pen of side 2: columns 4 and 5 go.
begin_glyph(4, 10, 6, 0);
use_pen(broad_pen(6, 2, 90));
stroke((3, 3) line (7, 3));
use_pen(square_pen(2));
erase_stroke((5, 0) line (5, 6));
end_glyph;
% A straight line and a curve between the same points with a round pen of diameter 1:
% the line fills one row, the curve through a higher point bulges upward.
begin_glyph(5, 10, 6, 0);
use_pen(round_pen(1));
stroke((0.5, 0.5) line (8.5, 0.5));
peek weight_sum glyph;
stroke((0.5, 0.5) join (4.5, 4.5) join (8.5, 0.5));
peek weight_sum glyph > 9;
end_glyph;
finish
