% Ink: the example font of QUILLANT. The ten digits and the letters a, e, f, i, l, n,
% o and t, drawn with a round pen, with a few kerns and the ligature fi.
%
% Make it from the build folder, for the low and the high resolution printer:
%   mkdir -p low high
%   ./qlrun -olow '\device := "lowres"; include ../examples/font/ink'
%   ./qlrun -ohigh '\device := "highres"; include ../examples/font/ink'
% and look at it with
%   ./qlproof --text="often a fine tile 2026" low/ink
% Without a device on the command line the font is made for proofing.

default_device("proof");
begin_font(10, 1000);

% The design, in units of a thousandth of an em.
stem := 80;                 % the pen's diameter
digit_height := 700; x_height := 480; ascender := 720;
% A point given in design units, in pixels.
macro at (value x, y) = (x * u, y * u) end_macro;
% The pen's centre stays half a stem inside the glyph's outline.
inside := stem / 2;
use_pen(round_pen(px_round stem));

% ---- Digits: all 560 units wide, drawn between these lines ----
left := 80 + inside; right := 480 - inside; bottom := inside; top := digit_height - inside;
middle := (bottom + top) / 2; centre := (left + right) / 2;

"the digit 0";
begin_glyph("0", 560, digit_height, 0);
z1 = at(centre, bottom); z2 = at(right, middle); z3 = at(centre, top); z4 = at(left, middle);
stroke(z1 join z2 join z3 join z4 join closed);
label_points(1, 2, 3, 4);
end_glyph;

"the digit 1: its stem is a broad-pen stroke, thicker at the foot";
begin_glyph("1", 560, digit_height, 0);
edges(1, at(centre + 40, 0), 1.2stem * u, 0);
edges(2, at(centre + 40, digit_height), stem * u, 0);
edge_stroke(1, 2);
stroke(at(centre + 40, top) line at(centre - 110, top - 130));
label_points(1, 2);
end_glyph;

"the digit 2";
begin_glyph("2", 560, digit_height, 0);
z1 = at(left, top - 120); z2 = at(centre, top); z3 = at(right, top - 150);
z4 = at(left, bottom); z5 = at(right + 10, bottom);
stroke(z1 {north} join z2 join z3 join {(-1, -1.1)} z4 line z5);
label_points(1, 2, 3, 4, 5);
end_glyph;

"the digit 3";
begin_glyph("3", 560, digit_height, 0);
z1 = at(left, top - 100); z2 = at(centre, top); z3 = at(right - 20, top - 150);
z4 = at(centre - 20, middle + 20); z5 = at(right, bottom + 160); z6 = at(centre, bottom);
z7 = at(left, bottom + 100);
stroke(z1 {north} join z2 join z3 join {west} z4);
stroke(z4 {east} join z5 join z6 join {north} z7);
label_points(1, 2, 3, 4, 5, 6, 7);
end_glyph;

"the digit 4";
begin_glyph("4", 560, digit_height, 0);
z1 = at(right - 60, bottom); z2 = at(right - 60, top); z3 = at(left, 220);
z4 = at(right + 10, 220);
stroke(z1 line z2 line z3 line z4);
label_points(1, 2, 3, 4);
end_glyph;

"the digit 5";
begin_glyph("5", 560, digit_height, 0);
z1 = at(right - 10, top); z2 = at(left + 20, top); z3 = at(left + 5, 390);
z4 = at(right, 210); z5 = at(centre, bottom); z6 = at(left, bottom + 100);
stroke(z1 line z2 line z3);
stroke(z3 {(1, 0.4)} join z4 {south} join z5 join {north} z6);
label_points(1, 2, 3, 4, 5, 6);
end_glyph;

% The 6 and the 9 share their shape: the 9 is the 6 turned half round.
macro six_bowl = at(centre, bottom) join at(right, 210) join at(centre, 420)
  join at(left, 210) join closed end_macro;
macro six_tail = at(left, 210) {north} join at(centre + 30, top) join at(right - 10, top - 60)
  end_macro;

"the digit 6";
begin_glyph("6", 560, digit_height, 0);
stroke(six_bowl); stroke(six_tail);
end_glyph;

"the digit 7";
begin_glyph("7", 560, digit_height, 0);
z1 = at(left, top); z2 = at(right, top); z3 = at(centre - 40, bottom);
stroke(z1 line z2 join {(-0.45, -1)} z3);
label_points(1, 2, 3);
end_glyph;

"the digit 8";
begin_glyph("8", 560, digit_height, 0);
z1 = at(centre, top); z2 = at(right - 20, 525); z3 = at(centre, 390); z4 = at(left + 20, 525);
z5 = at(right, 200); z6 = at(centre, bottom); z7 = at(left, 200);
stroke(z1 join z2 join z3 join z4 join closed);
stroke(z3 join z5 join z6 join z7 join closed);
label_points(1, 2, 3, 4, 5, 6, 7);
end_glyph;

"the digit 9";
begin_glyph("9", 560, digit_height, 0);
stroke((six_bowl) rotate_by 180 shift_by at(2centre, digit_height));
stroke((six_tail) rotate_by 180 shift_by at(2centre, digit_height));
end_glyph;

% ---- Letters ----
bottom := inside; top := x_height - inside;

"the letter a";
begin_glyph("a", 520, x_height, 0);
z1 = at(400, bottom); z2 = at(400, 320); z3 = at(250, top); z4 = at(110, 380);
stroke(z1 line z2 {north} join z3 join z4);
z5 = at(400, 270); z6 = at(110, 150); z7 = at(250, bottom); z8 = at(400, 140);
stroke(z5 {west} join z6 {south} join z7 {east} join {north} z8);
label_points(1, 2, 3, 4, 5, 6, 7, 8);
end_glyph;

"the letter e";
begin_glyph("e", 520, x_height, 0);
z1 = at(100, 240); z2 = at(420, 240); z3 = at(260, top); z4 = at(260, bottom);
z5 = at(420, 100);
stroke(z1 line z2 {north} join z3 join {south} z1 join z4 join {(1, 0.7)} z5);
label_points(1, 2, 3, 4, 5);
end_glyph;

"the letter f";
begin_glyph("f", 320, ascender, 0);
z1 = at(140, bottom); z2 = at(140, 540); z3 = at(270, ascender - inside);
z4 = at(40, top); z5 = at(280, top);
stroke(z1 line z2 {north} join {east} z3);
stroke(z4 line z5);
label_points(1, 2, 3, 4, 5);
end_glyph;

"the letter i";
begin_glyph("i", 240, x_height, 0);
z1 = at(120, bottom); z2 = at(120, top); z3 = at(120, 640);
stroke(z1 line z2);
stroke(z3 line z3 + at(0, 10));
label_points(1, 2, 3);
end_glyph;

"the letter l: a broad-pen stroke, like the stem of the 1";
begin_glyph("l", 240, ascender, 0);
edges(1, at(120, 0), 1.2stem * u, 0);
edges(2, at(120, ascender), stem * u, 0);
edge_stroke(1, 2);
label_points(1, 2);
end_glyph;

"the letter n";
begin_glyph("n", 560, x_height, 0);
z1 = at(120, bottom); z2 = at(120, top); z3 = at(120, 320); z4 = at(280, top);
z5 = at(440, 300); z6 = at(440, bottom);
stroke(z1 line z2);
stroke(z3 {north} join z4 join {south} z5 line z6);
label_points(1, 2, 3, 4, 5, 6);
end_glyph;

"the letter o";
begin_glyph("o", 540, x_height, 0);
z1 = at(270, bottom); z2 = at(440, 240); z3 = at(270, top); z4 = at(100, 240);
stroke(z1 join z2 join z3 join z4 join closed);
label_points(1, 2, 3, 4);
end_glyph;

"the letter t";
begin_glyph("t", 340, 620, 0);
z1 = at(140, 620 - inside); z2 = at(140, 140); z3 = at(300, bottom);
z4 = at(40, top); z5 = at(300, top);
stroke(z1 line z2 {south} join {east} z3);
stroke(z4 line z5);
label_points(1, 2, 3, 4, 5);
end_glyph;

"the ligature fi";
begin_glyph(12, 560, ascender, 0);
z1 = at(140, bottom); z2 = at(140, 540); z3 = at(300, ascender - inside);
z4 = at(440, 560); z5 = at(440, bottom); z6 = at(40, top); z7 = at(300, top);
stroke(z1 line z2 {north} join z3 join {south} z4 line z5);
stroke(z6 line z7);
label_points(1, 2, 3, 4, 5, 6, 7);
end_glyph;

% ---- Spacing ----
space(280);
ligature("f", "i", 12);
kern("f", "o", -40); kern("f", "e", -40); kern("f", "a", -30);
kern("t", "o", -25); kern("t", "e", -25); kern("o", "t", -25);
kern("l", "t", -10);
end_font;
