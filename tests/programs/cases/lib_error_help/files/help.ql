% The help of a library error names the word and what it takes; asked for with H.
begin_font(10, 1000);
begin_glyph("AB", 500, 700, 0);
end_glyph;
finish
