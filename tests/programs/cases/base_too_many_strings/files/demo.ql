say "never reached";
finish
