% When a curve first heads a given way, and where two curves meet.
run_scrolling;
brackets ( );
curve bar, post, far, hook;
bar = (0, 0) join (10, 0);
post = (0, 0) join (0, 10);
far = (20, 20) join (30, 20);
hook = (0, 0) join handles (10, 0) and_also (10, 0) join (10, 10);
peek dir_time (1, 0) in bar;
peek dir_time (0, 1) in bar;
peek dir_time (0, 0) in far;
peek dir_time (0, 1) in post;
peek dir_time (-1, 0) in post;
peek dir_time (1, 1) in hook;
peek dir_time (0, 1) in hook;
peek dir_time (-1, 0) in hook;
peek bar cross_times post;
peek post cross_times bar;
peek bar cross_times far;
peek (0, 0) cross_times post;
peek (5, 5) cross_times bar;
finish
