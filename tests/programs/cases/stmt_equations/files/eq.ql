brackets ( );
a = b = 3; peek a, b;
c := d := 4; peek c, d;
x := 5; x := x + 1; peek x;
e + f = 10; e - f = 2; peek e, f;
peek block 3 end_block;
finish
