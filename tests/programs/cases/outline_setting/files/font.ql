% The setting QLoutlines, from the configuration file, asks for the SVG files alone.
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image V; V := empty_image;
paint V filled (0,0) line (3,0) line (3,6) line (0,6) line closed;
glyph_code := 49; glyph_dx := 4; emit V;
finish
