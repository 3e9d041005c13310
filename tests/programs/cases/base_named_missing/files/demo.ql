% The named base is missing, so the default base is loaded: its words are there. The
% first line still begins with the missing name, which is then taken for a source file
% that cannot be found either; the name typed at the prompt is the program.
say as_text largest(2, 8, 5);
finish
