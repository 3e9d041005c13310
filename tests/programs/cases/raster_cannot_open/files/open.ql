% The raster font file cannot be made (a directory has its name); with no one to ask
% for another name, the run ends there.
run_nonstop;
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image V; V := empty_image;
paint V filled (0,0) line (3,0) line (3,2) line (0,2) line closed;
glyph_code := 65;
emit V;
say "not reached";
finish
