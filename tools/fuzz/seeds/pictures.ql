brackets ( );
image V; curve c; nib n; V = empty_image;
c = (0, 0) join (10, 0) join (10, 10) join (0, 10) join closed;
paint V filled c;
n = to_nib ((0, 0) join (2, 1) join (1, 2) join closed);

paint V stroked (0, 0) join (20, 5) weighted 2;
peek V, n, total_weight V, nib_offset (1, 0) in n;
paint V merged V rotate_by 90;
prune V wipe (1, 5);
emit 65;
ligkern "A": "B" kern_by 2, "C" lig "D";
font_param 3: 1, 2;
finish
