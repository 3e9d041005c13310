% Glyph boxes, labels and titles, kerns, a ligature and the space: what goes into the
% metric and raster files. One pixel to the point (device "unit", with proof
% information) and one design unit to the point (a 10-point font with 10 units to the em).
add_device("unit", 72.27, 1, 0);
use_device("unit");
begin_font(10, 10);
"capital A";
begin_glyph("A", 6, 7, 0); fill(rectangle(0, 0, 6, 7)); label("apex", (3, 7));
peek wd, ht, dp, glyph_dx;
end_glyph;
begin_glyph("V", 6, 7, 0); fill(rectangle(0, 0, 6, 7)); end_glyph;
begin_glyph("f", 3, 7, 0); italic(1); fill(rectangle(0, 0, 2, 7)); end_glyph;
begin_glyph("i", 2, 5, 0); fill(rectangle(0, 0, 2, 5)); end_glyph;
begin_glyph(12, 5, 7, 2); fill(rectangle(0, -2, 4, 7));
peek wd, ht, dp;
end_glyph;
% Given in this order, written as one program per left glyph, ligatures first.
kern("A", "V", -1); kern("V", "A", -1); kern("A", "T", -0.5);
kern("f", "f", 0.5); ligature("f", "i", 12);
space(3);
end_font;
