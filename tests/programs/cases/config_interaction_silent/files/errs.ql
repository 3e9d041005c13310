3;
peek 1 +;
say "still running";
] ;
finish
