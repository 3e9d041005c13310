% Pieces of an open path whose control points are all given, so that every expected
% point follows from the Bezier formula alone.
brackets ( );
run_nonstop; watch_on_terminal := 1;
curve p;
p = (0,0) join handles (1,2) and_also (3,2) join (4,0)
  join handles (5,-2) and_also (7,-2) join (8,0);
peek subcurve (0.5, 1.5) in p;       % across the middle knot
peek subcurve (1.5, 0.5) in p;       % the same piece, reversed
peek subcurve (0.25, 0.75) in p;     % both times inside one segment
peek subcurve (1.75, 1.5) in p;      % inside one segment, reversed
peek subcurve (1, 2) in p;           % whole times: an exact segment
peek subcurve (2, 0) in p;           % the whole path, reversed
peek subcurve (-3, 7) in p;          % times clamped to the ends
peek subcurve (-1, 0.5) in p;        % only the first time clamped
peek subcurve (0.5, 0.5) in p;       % one point
peek subcurve (-2, -1) in p;         % both before the start: the first knot
peek subcurve (3, 5) in p;           % both after the end: the last knot
peek subcurve (0, 1) in (1,2);       % a vector is a path of one knot
peek size subcurve (0.5, 1.5) in p, size subcurve (1, 1) in p, closed subcurve (0, 2) in p;
peek point_at 0 in subcurve (0.25, 1.75) in p, point_at 0.25 in p;
peek point_at 2 in subcurve (0.25, 1.75) in p, point_at 1.75 in p;
peek p;                              % the variable is unchanged
finish
