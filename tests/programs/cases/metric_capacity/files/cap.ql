% The header has room for 100 bytes: a 101st ends the run, and the metric file is
% still written with what was collected before.
proof_level := -1; make_font := 1;
header_data 97: 1, 2, 3, 4, 5;
finish
