say "loaded";
finish
