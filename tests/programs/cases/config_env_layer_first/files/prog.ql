say "from the current directory";
finish
