% Paths: points joined by curves. Run it from the build folder with
% "./qlrun ../examples/paths".
% A path is shown in full only as a diagnostic: watch_on_terminal puts it on the
% terminal as well as into the transcript, and the run then ends with exit code 1.
brackets ( );
watch_on_terminal := 1;

% A straight line: its control points ("handles") lie at a third and two thirds.
curve bar;
bar = (0, 0) join (3, 0);
peek bar;

% A curve through three points; QUILLANT chooses directions that bend smoothly.
curve arch;
arch = (0, 0) join (10, 10) join (20, 0);
peek arch;
peek size arch, point_at 1 in arch, point_at 0.5 in arch;

% Saying more: a direction in braces, a curl at an end, a higher tension,
% or the handles themselves.
peek (0, 0) {(0, 1)} join {(0, -1)} (10, 0);
peek (0, 0) {bend 0} join (10, 10) join {bend 0} (20, 0);
peek (0, 0) join taut 2 join (10, 10) join taut 2 join (20, 0);
peek (0, 0) join handles (0, 5) and_also (10, 5) join (10, 0);

% A closed path, and a path run backwards.
curve loop_path;
loop_path = (0, 0) join (10, 0) join (10, 10) join (0, 10) join closed;
peek closed loop_path, closed arch, size loop_path;
peek point_at 0 in backwards arch;

% Paths that meet are joined with &; mappings move them.
peek (0, 0) join (10, 0) & (10, 0) join (10, 10);
peek arch shift_by (5, 5);
finish
