% The raster font file is a device that is always full: writing it fails, the run ends
% with the error number, and no part of the file is left behind.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image V; V := empty_image;
paint V filled (0,0) line (3,0) line (3,2) line (0,2) line closed;
glyph_code := 65;
emit V;
finish
