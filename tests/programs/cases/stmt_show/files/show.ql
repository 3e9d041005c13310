run_scrolling;
brackets ( );
macro m = 1 + 2 end_macro;
var_macro v name_suffix = 3 end_macro;
peek_token m, brackets, 3.5, "s", (, watch_titles;
number a[]; a.b = 5; a[3] = 2; a[1] + a[2] = 7; chars a.c; a.c := "yes";
peek_var a, v, 7;
peek_deps;
peek (a[1], 2), a[2];
run_nonstop;
stop_on_peek := 1;
peek 1;
peek_token m
finish
