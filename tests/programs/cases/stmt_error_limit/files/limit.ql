run_silent;
peek loop i = 1 by 1 till 100: 3/0, end_loop 0;
finish
