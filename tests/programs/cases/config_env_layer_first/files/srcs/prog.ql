say "from srcs";
finish
