% A first QUILLANT source file. The interpreter reads it token by token, reports
% what it cannot read, writes a transcript (hello.qlg) and stops at "finish".
x1 := 10; y1 := 20;
z := (x1, y1);
finish
