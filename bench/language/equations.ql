% Equation solving: in each round a banded system of 500 unknowns is given one equation
% at a time, so that every equation's pivot is substituted into all the dependency lists
% made before it; two boundary values then make every unknown known. Then 200 points
% are tied together by linear relations between neighbours (each a quarter of the way
% to the next, shifted up by a quarter) and fixed at both ends. The program ends by showing
% sums of the solved values.
%
% Run as:  qlini '\run_nonstop; rounds := 150; include equations'
brackets ( );
when is_unknown rounds: rounds := 150; end_when
number n, m, xsum, zxsum, zysum;
n := 500; m := 200;
loop r = 1 by 1 till rounds:
  number x[];
  loop k = 1 by 1 till n - 1:
    x[k - 1] - 3 * x[k] + x[k + 1] = -1 - k / 100;
  end_loop
  x[0] = 0; x[n] = 100;
  vector z[];
  loop k = 1 by 1 till m - 1:
    z[k] = 0.25[z[k - 1], z[k + 1] ] + (0, 0.25);  % "]]" would be one token
  end_loop
  z[0] = (0, 0); z[m] = (300, r);
end_loop
xsum := 0; loop k = 0 by 1 till n: xsum := xsum + x[k]; end_loop
zxsum := 0; zysum := 0;
loop k = 0 by 1 till m: zxsum := zxsum + x_of z[k]; zysum := zysum + y_of z[k]; end_loop
peek xsum, x[1], x[n - 1], zxsum, zysum, z[m - 1];
finish
