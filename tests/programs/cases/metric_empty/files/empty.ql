% Font making without a single glyph: the file has no glyph words at all.
make_font := 1;
finish
