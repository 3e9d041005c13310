% A first QUILLANT program: equations, points, a macro, a loop and a conditional.
% Run it with "tools/quickstart example", or from the build folder with
% "./qlrun ../examples/hello".
% Each "peek" prints its values after ">>"; the transcript goes to hello.qlg, the glyph
% drawn at the end to the raster font hello.qrf and its metrics to hello.qfm.
brackets ( );                         % parentheses are declared, not built in

% Two unknowns fixed by two equations: the width of a letter and its stems.
number width, stem;
width + stem = 11;
width - 8stem = 2;                    % 8stem means 8 times stem
peek width, stem;                     % >> 10  >> 1

% Points are vectors. The crossbar of an "H" sits halfway up between the stems:
% 1/2[a, b] is the point halfway from a to b.
vector left_foot, left_top, bar_left, bar_right;
left_foot = (stem, 0);
left_top = (stem, 12);
bar_left = 1/2[left_foot, left_top];
bar_right = bar_left + (width - 2stem, 0);
peek bar_left, bar_right;             % >> (1,6)  >> (9,6)

% With one equation too few, an unknown stays tied to another; peek shows how.
x + 2y = 4;
peek y;                               % >> -0.5x+2
x = 2;
peek y;                               % >> 1

% A macro with a value parameter, called in a loop.
macro square (value v) = (v * v) end_macro;
loop i = 1 by 1 till 4:
  say "the square of " & digits i & " is " & digits square(i);
end_loop;

when square(3) > 8: say "nine is more than eight";
otherwise: say "something is wrong with arithmetic";
end_when;

% A smooth curve through three points; QUILLANT chooses its control points.
curve arch;
arch = (0, 0) join (10, 10) join (20, 0);
peek size arch, point_at 1 in arch;   % >> 2  >> (10,10)

% A glyph: the "H" above, one pixel per unit, as two stems and the crossbar filled in.
macro line = {bend 1} join {bend 1} end_macro;
macro box (value a, b) = a line (x_of b, y_of a) line b line (x_of a, y_of b) line closed
end_macro;
image H; H := empty_image;
paint H filled box((0, 0), left_top);
paint H filled box((width - stem, 0), (width, 12));
paint H filled box(bar_left - (0, 1), bar_right + (0, 1));
prune H retain (1, 3);                % overlaps count once
make_font := 1; body_size := 10; px_per_pt_x := px_per_pt_y := 1;
glyph_code := code_of "H"; glyph_width := width; glyph_height := 12; glyph_dx := width;
emit H;                               % [72] on the terminal
finish
