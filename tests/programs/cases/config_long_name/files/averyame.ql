say "found under a short name";
finish
