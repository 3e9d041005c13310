say "first line";
peek 1 +;
finish
