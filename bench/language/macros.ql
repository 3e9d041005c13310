% Macro expansion and loops: macros with value, suffix and text parameters, called in
% nested loops, with conditionals in their bodies. The program counts its own macro
% calls (in thousands and units, since numbers stay below 32768) and ends by showing
% its accumulators, so a run that skipped work shows different numbers.
%
% Run as:  qlini '\run_nonstop; rounds := 800; include macros'
% (without the assignment the program does 800 rounds).
brackets ( );
when is_unknown rounds: rounds := 800; end_when
number acc, acc_b, calls, kcalls;
acc := 0; acc_b := 0; calls := 0; kcalls := 0;

infix_primary a mod b = (a - b * round_down(a / b)) end_macro;

% The distance of two numbers, one more when the second is larger, 7 when they meet.
macro mix (value a, b) =
  when a > b: a - b
  else_when a < b: b - a + 1
  otherwise: 7
  end_when
end_macro;

macro count_call =
  calls := calls + 1;
  when calls = 1000: calls := 0; kcalls := kcalls + 1; end_when
end_macro;

% Adds to the variable named by the suffix and keeps it below 4000.
macro bump (value v) (suffixes s) =
  s := s + mix(v, 13); count_call;
  when s > 4000: s := s - 4000; end_when
end_macro;

macro twice (tokens t) = t; t end_macro;

loop r = 1 by 1 till rounds:
  loop i = 1 by 1 till 40:
    loop j = 1, 3, 5, 7, 9:
      bump(i + j)(acc);
      when is_odd (i + r): twice(bump(j * 2)(acc_b)) otherwise: bump((i * j) mod 17)(acc_b) end_when;
    end_loop
  end_loop
end_loop
peek acc, acc_b, kcalls, calls;
finish
