% Equations and unknowns. Run it from the build folder with "./qlrun ../examples/equations".
% Each "peek" prints its values after ">>".
brackets ( );

% The proportions of a letter, given as relations rather than as numbers.
number cap_height, x_height, stem, serif;
x_height = 2/3 cap_height;           % a fraction before a name multiplies it
stem = x_height / 8;
serif = 1/2 stem;
peek serif;                          % >> 0.04167cap_height (still unknown)
cap_height = 12;                     % one more equation fixes them all
peek x_height, stem, serif;          % >> 8  >> 1  >> 0.5

% Points that depend on each other: z3 lies a quarter of the way from z1 to z2,
% and z2 is not known yet.
vector z[];
z1 = (0, 0);
z3 = 1/4[z1, z2];
peek z3;                             % a pair of linear forms in z2's parts
peek_deps;                           % every unknown that depends on others
z2 = (8, 4);
peek z3;                             % >> (2,1)

% Two lines crossing: the point p lies on both; the solver finds where.
vector p;
number s, t;
p = s[(0, 0), (10, 10)];
p = t[(0, 10), (10, 0)];
peek p;                              % >> (5,5)

% watch_equations shows each step of the solver in the transcript, and
% watch_on_terminal shows it here as well (the run then ends with exit code 1).
watch_equations := 1; watch_on_terminal := 1;
a + b + c = 6;
a - b = 1;
b - c = 1;
watch_equations := 0;
peek a, b, c;                        % >> 3  >> 2  >> 1

% An assignment forgets the old value first; an equation would contradict it.
a := a + 10;
peek a;                              % >> 13
finish
