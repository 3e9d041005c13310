% The base this case loads: make_expected.sh dumps it with "qlini mine make_base".
brackets ( );
macro greet (value who) = say "Hello, " & who & "!" end_macro;
chars motto; motto := "serif or sans";
number unit; unit := 2.5;
internal slant; slant := 0.25;
