% Byte e9 of the code page is a letter: café is one symbol.
café := 3;
say "café is " & digits café;
finish
