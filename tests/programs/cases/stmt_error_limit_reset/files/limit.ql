run_silent;
peek loop i = 1 by 1 till 99: 3/0, end_loop 0;
peek 3/0;
finish
