% A first QUILLANT source file. For now the interpreter opens it, echoes its name
% and writes a transcript; statements follow as the language grows.
