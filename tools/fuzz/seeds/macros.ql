brackets ( );
macro twice(value x)(suffixes s) = x + x + s end_macro;
var_macro pt@# = (x@#, y@#) end_macro;
macro go(tokens t) = loop i = 1 by 1 till 3: t; end_loop end_macro;
number a[];
a1 = 3; peek twice(4)(a1);
go(say digits i);
loop k = 1, 2, 3: when is_odd k: say "odd"; else_when k = 2: say "two"; otherwise: say "?"; end_when; end_loop;
loop_suffixes s = a, b: peek_var s; end_loop;
repeat: break_if yes; end_loop;
x1 = 2; y1 = 3; peek pt1;
peek sine 30, cosine 60, sqrt 2, 3 pyth_plus 4, 5 pyth_minus 3, exp_scaled 1, log_scaled 2;
peek random_upto 10, random_normal, round_down 3.7, from_hex "ff", from_octal "17";
peek char_of 65, code_of "A", spell (1, 2), size "abc", "ab" & "cd", slice (1, 2) of "abc";
finish
