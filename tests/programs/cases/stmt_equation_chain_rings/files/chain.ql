% A chain of equations whose middle side is known and whose right side is an
% unknown joined to others by earlier equations: every member becomes known.
brackets ( );
chars s, t, u; t = u; s = "a" = t; peek s, t, u;
flag b, c; c = yes = b; peek b, c;
curve p, q; p = (1,2) join (3,4) = q; peek size p, size q;
finish
