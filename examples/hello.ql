% A first QUILLANT program: equations, a macro, a loop and a conditional.
% Run it with tools/quickstart example; the transcript goes to hello.qlg.
brackets ( );                 % parentheses are declared, not built in

% Two unknowns fixed by two equations.
a + b = 10;
a - b = 4;
peek a, b;                    % >> 7  and  >> 3

% A point halfway between two others, found by the equation solver.
vector p, q, m;
p = (0, 0);  q = (12, 6);
m = 1/2[p, q];
peek m;                       % >> (6,3)

% A macro with a value parameter, called in a loop.
macro square(value x) = x * x end_macro;
loop i = 1 by 1 till 4:
  say "square " & digits i & " is " & digits(square(i));
end_loop;

when square(3) > 8: say "nine is more than eight"; otherwise: say "arithmetic is broken"; end_when;

% A smooth curve through three points; its handles are chosen automatically.
curve c;
c = (0, 0) join (10, 10) join (20, 0);
peek point_at 1 in c;         % >> (10,10)
finish
