% Mistakes in metric statements: each is reported and repaired, and the file is still
% written, with the design size replaced (noted on the terminal).
run_nonstop;
proof_level := -1; make_font := 1; body_size := 0.5;
image blank; blank := empty_image;
glyph_code := code_of "a"; emit blank;
header_data 9: 300;
ligkern "a": "b" kern_by 1;
next_larger "a": "b";
ligkern "c": "d";
ligkern "e": "f" kern_by "g";
built_up "j" "k", "l", "m", "n";
header_data 0: 1;
font_param 2: yes;
ligkern "h": "i" kern_by 1, skip "j";
finish
