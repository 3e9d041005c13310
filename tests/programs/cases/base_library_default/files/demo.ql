% Words of the default base, used without a definition of their own: qlrun loads
% plain.bas from beside the program when the first line names no base.
peek round 2.5, round -2.5, round_up 2.1, square 3, sign -4;
peek 7 mod 3, -7 mod 3, 7 div 2, clamp(5, 0, 3), is_between(2, 1, 3);
peek largest(3, 9, 1), smallest(3, 9, 1), sum_of(1, 2, 3), average(1, 2, 3, 4);
peek west, quarter_turn (1, 2), (1, 2) dot (3, 4), distance(origin, (3, 4));
peek upper_case "Base", joined("-", "a", "b", "c"), padded("7", 3);
loop i = in_steps(0, 1, 4): say as_text i; end_loop;
z = 5; say_value(z);
finish
