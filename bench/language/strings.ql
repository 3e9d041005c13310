% String building: in each round a string is grown one character at a time by
% concatenation, cut from the front with a substring whenever it passes 24 characters,
% then turned around by concatenating its characters in reverse order and compared with
% the original. The string pool frees strings only from its top, so both strings are
% emptied at the start of every round: the newer one last, which releases the round's
% whole stack of dead strings at once and keeps the pool small. The program ends by
% showing its sums and the last strings.
%
% Run as:  qlini '\run_nonstop; rounds := 5 * 1000; include strings'
brackets ( );
when is_unknown rounds: rounds := 5 * 1000; end_when
chars alpha, s, t;
number c, sum, less, built;
alpha := "abcdefghijklmnopqrstuvwxyz0123456789";
sum := 0; less := 0; built := 0;
infix_primary a mod b = (a - b * round_down(a / b)) end_macro;
s := ""; t := "";
loop r = 1 by 1 till rounds:
  s := ""; t := "";
  loop k = 0 by 1 till 59:
    c := (7 * k + r) mod 36;
    s := s & slice (c, c + 1) in alpha;
    when size s > 24: s := slice (4, size s) in s; end_when
  end_loop
  loop k = 1 by 1 till size s:
    t := slice (k - 1, k) in s & t;
  end_loop
  t := t & digits r;
  sum := (sum + code_of t + size t + code_of slice (3, 4) in t) mod 4000;
  when t < s: less := less + 1; end_when
  built := built + 1;
end_loop
peek sum, less, built, s, t;
finish
