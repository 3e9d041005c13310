% Loops, conditionals and macros. Run it from the build folder with
% "./qlrun ../examples/loops".
brackets ( );

% A loop over a list of values, and one along a progression.
loop w = 0.5, 1, 2: say "stem width " & digits w; end_loop;
loop i = 10 by -2.5 till 0: say digits i; end_loop;

% A loop over suffixes: the same statement for each named part of a variable.
number stem.left, stem.right, stem.middle;
loop_suffixes part = left, middle, right: stem.part := 1; end_loop;
peek_var stem;

% Numbers below 30 that no smaller number (other than 1) divides: the loop
% over the divisors is left with break_if as soon as one is found.
macro divides (value d, n) = (n / d = round_down (n / d)) end_macro;
chars primes;
primes := "";
loop n = 2 by 1 till 30:
  flag found;
  found := no;
  loop d = 2 by 1 till n - 1:
    break_if d * d > n;
    when divides(d, n): found := yes; end_when;
    break_if found;
  end_loop;
  when negate found: primes := primes & " " & digits n; end_when;
end_loop;
say "primes:" & primes;

% A loop without end: halve a number until it is small, counting the steps.
x := 1000;
steps := 0;
repeat:
  break_if x < 1;
  x := x / 2;
  steps := steps + 1;
end_loop;
peek x, steps;                       % >> 0.97656  >> 10

% Conditionals choose text, so they can choose a value inside an expression.
macro sign_word (value v) =
  when v > 0: "positive" else_when v < 0: "negative" otherwise: "zero" end_when
end_macro;
loop v = -2, 0, 3: say digits v & " is " & sign_word(v); end_loop;
finish
