run_scrolling;
"not shown";
watch_titles := 1;
"shown title";
3;
peek block x := 1 end_block;
peek block 5 end_block;
3 end_block;
] ;
number y1, z;
3 := 4;
watch_titles := "b";
peek z, watch_titles;
finish
