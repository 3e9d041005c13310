% Programs that start beyond step 255: the file begins with words that redirect to them,
% the first of which also names the boundary glyph, and the boundary program's start
% follows the last step.
proof_level := -1; make_font := 1; boundary_code := code_of "B";
image blank; blank := empty_image;
glyph_code := code_of "a"; emit blank;
glyph_code := code_of "y"; emit blank;
glyph_code := code_of "z"; emit blank;
ligkern "a": loop i = 1 by 1 till 299: "b" kern_by 1, end_loop "c" kern_by 2;
ligkern "y": loop i = 1 by 1 till 99: "d" kern_by 1, end_loop "e" kern_by 2;
ligkern "z": boundary "x" lig "q";
finish
