% a source with two mistakes
abc "unclosed
x 5000 y
