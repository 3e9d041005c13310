% The raster font file cannot be made under the job's name; the name typed instead is
% used, and the report names it.
brackets ( );
image V; V := empty_image;
glyph_code := 32; glyph_dx := 3;
emit V;
finish
