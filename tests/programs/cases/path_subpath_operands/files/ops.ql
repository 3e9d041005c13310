% Operands that have no piece: the error leaves the path alone.
brackets ( );
run_nonstop;
curve p; number x;
p = (0,0) join handles (1,2) and_also (3,2) join (4,0);
peek subcurve 1 in p;
peek subcurve (x, 1) in p;
peek subcurve (0, 1) in "path";
finish
