run_scrolling;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
watch_on_terminal := 1;
watch_nibs := 1;
peek to_curve round_nib;
peek nib_offset (1,0) in round_nib;
watch_nibs := 0;
peek nib_offset (1,1) in round_nib, nib_offset (0,0) in round_nib;
peek to_curve (round_nib scale_by 3);
peek to_curve (round_nib xscale_by 4 yscale_by 2);
peek to_curve to_nib ((0,0) line (3,0) line (0,2) line closed);
peek nib_offset (-1,2) in to_nib ((0,0) line (3,0) line (0,2) line closed);
peek to_curve empty_nib, to_curve (empty_nib scale_by 5);
finish
