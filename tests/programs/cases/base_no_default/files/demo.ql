% The named base is missing, so the default base is loaded: its words are there.
say as_text largest(2, 8, 5);
finish
