% Pieces of closed paths whose control points are all given: times outside the cycle
% are taken round it, and a piece may run on past the first knot.
brackets ( );
run_nonstop; watch_on_terminal := 1;
curve c, d;
c = (0,0) join handles (1,-1) and_also (3,-1) join (4,0) join handles (5,1) and_also (5,3)
  join (4,4) join handles (3,5) and_also (1,5) join (0,4)
  join handles (-1,3) and_also (-1,1) join closed;
peek subcurve (3.5, 4.5) in c;       % past the end, on from the start
peek subcurve (-0.5, 0.5) in c;      % the same piece from a negative time
peek subcurve (0.5, -0.5) in c;      % reversed
peek subcurve (1, 3) in c;           % whole times: exact knots
peek subcurve (9.25, 9.75) in c;     % two laps off: inside the second segment
peek subcurve (0.75, 4.25) in c;     % ends in the segment where it began, a lap later
peek subcurve (6.5, 2.5) in c;       % reversed, longer than a lap
peek subcurve (-6, -6) in c;         % one point, a knot
peek subcurve (13.5, 13.5) in c;     % one point inside a segment
peek subcurve (0, 4) in c;           % the cycle opened at its first knot
peek size subcurve (-8, 0) in c, size subcurve (0, 4) in c, closed subcurve (0, 4) in c;
d = (0,0) join handles (2,2) and_also (-2,2) join closed;
peek subcurve (0.5, 1.5) in d;       % a cycle of one knot
peek subcurve (-0.25, 2.25) in d;
peek c;                              % the variable is unchanged
finish
