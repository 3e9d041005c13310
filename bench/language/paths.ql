% Path construction: in each round 24 points are placed, an open path and a closed one
% are joined through them, and their control points are chosen; the program sums
% some of the chosen control points and shows the sums at the end.
%
% Run as:  qlini '\run_nonstop; rounds := 12 * 1000; include paths'
brackets ( );
when is_unknown rounds: rounds := 12 * 1000; end_when
infix_primary a mod b = (a - b * round_down(a / b)) end_macro;
vector z[]; curve p, q;
number sx, sy, n;
sx := 0; sy := 0; n := 24;
loop r = 1 by 1 till rounds:
  loop k = 0 by 1 till n - 1:
    z[k] := (10 * k + (r mod 7), (13 * k * k + r) mod 50);
  end_loop
  p := z[0] loop k = 1 by 1 till n - 1: join z[k] end_loop;
  q := z[0] loop k = 1 by 1 till n - 1: join z[k] end_loop join closed;
  sx := (sx + x_of post_handle 5 in p + x_of pre_handle 11 in q) mod 1000;
  sy := (sy + y_of post_handle 7 in p + y_of pre_handle 0 in q) mod 1000;
end_loop
peek sx, sy, post_handle 1 in p, pre_handle 0 in q;
finish
