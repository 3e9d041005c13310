say "found below srcs";
finish
