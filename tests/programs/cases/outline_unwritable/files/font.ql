% Neither export can write where it wants to: a file stands where each directory would
% go. Each is reported once, after everything else; the font files are written as usual
% and the run ends cleanly.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image V; V := empty_image;
paint V filled (0,0) line (3,0) line (3,3) line closed;
glyph_code := 65; emit V; glyph_code := 66; emit V;
finish
