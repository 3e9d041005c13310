brackets ( ); brackets [ ];
curve c, d; vector p, q;
p = (0, 0); q = (30, 20);
c = p join (10, 10) join q join closed;
d = p bend {(1, 0)} .. q;
peek c, d;
peek point_at 1.5 in c, pre_handle 1 in c, post_handle 2 in c;
peek subcurve (0.5, 2) in c, backwards c, dir_time (1, 1) in c;
peek c cross_times d, turns c, length c;
peek c shift_by (3, 4), c rotate_by 30, c slant_by 0.5, c xscale_by 2, c zscale_by (1, 1);
finish
