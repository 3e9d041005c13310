% Words of the named base; the default base's words are not there.
greet("base");
peek motto, 4 unit, slant;
peek round;
finish
