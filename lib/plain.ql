% plain.ql: the general-purpose library of QUILLANT.
%
% The build reads this file with the initialising program and dumps what it defines as
% the default base, plain.bas ("qlini plain make_base"); qlrun starts from that base, so
% every program run with qlrun can use these words at once. docs/base.md describes each
% of them with an example.
%
% Conventions: helper variables that a macro keeps to itself end in "_" and are made
% local to a block; a macro whose result is a value is written so that it can stand
% anywhere an expression can. Nothing here draws: pens, pictures and glyph building
% come in other libraries.

brackets ( );                       % parentheses group expressions and arguments

% ---- Numbers ----

number infinity, pi;
infinity := 4095.99998 * 8;         % the largest number there is, near 32768
pi := 3.14159265;

macro round primary_arg x = round_down (x + 0.5) end_macro;
macro round_up primary_arg x = -round_down -x end_macro;
macro square primary_arg x = (x * x) end_macro;
macro tangent primary_arg a = (sine a / cosine a) end_macro;
macro sign primary_arg x =
  when x > 0: 1 else_when x < 0: -1 otherwise: 0 end_when
end_macro;

% "7 mod 3" is 1 and "-7 mod 3" is 2: the remainder takes the sign of the divisor.
infix_primary a mod b = (a - b * round_down (a / b)) end_macro;
infix_primary a div b = round_down (a / b) end_macro;

macro clamp (value x, low, high) =
  when x < low: low else_when x > high: high otherwise: x end_when
end_macro;
macro is_between (value x, low, high) = ((x >= low) and_also (x <= high)) end_macro;

% Any number of numbers, separated by commas.
macro largest (tokens list) =
  block local best_, first_; flag first_; first_ := yes;
    loop v = list:
      when first_: best_ := v; first_ := no; else_when v > best_: best_ := v; end_when;
    end_loop;
    best_
  end_block
end_macro;
macro smallest (tokens list) =
  block local best_, first_; flag first_; first_ := yes;
    loop v = list:
      when first_: best_ := v; first_ := no; else_when v < best_: best_ := v; end_when;
    end_loop;
    best_
  end_block
end_macro;
macro sum_of (tokens list) =
  block local sum_; sum_ := 0; loop v = list: sum_ := sum_ + v; end_loop; sum_ end_block
end_macro;
macro average (tokens list) =
  block local sum_, count_; sum_ := count_ := 0;
    loop v = list: sum_ := sum_ + v; count_ := count_ + 1; end_loop;
    sum_ / count_
  end_block
end_macro;

% ---- Vectors ----

vector origin, east, north, west, south;
origin := (0, 0);
east := (1, 0); north := (0, 1); west := -east; south := -north;

macro unit_vector primary_arg a = (cosine a, sine a) end_macro;
macro normalized primary_arg v = (v / size v) end_macro;
macro quarter_turn primary_arg v = (-y_of v, x_of v) end_macro;
macro swapped primary_arg v = (y_of v, x_of v) end_macro;
infix_primary a dot b = (x_of a * x_of b + y_of a * y_of b) end_macro;
macro midpoint (value a, b) = 1/2[a, b] end_macro;
macro distance (value a, b) = size (b - a) end_macro;

% ---- Strings ----

macro repeated (value s, n) =
  block local text_; chars text_; text_ := "";
    loop i = 1 by 1 till n: text_ := text_ & s; end_loop;
    text_
  end_block
end_macro;
macro padded (value s, width) = (repeated(" ", width - size s) & s) end_macro;
macro quoted primary_arg s = (char_of 34 & s & char_of 34) end_macro;
macro starts_with (value s, start) = ((slice (0, size start) in s) = start) end_macro;
macro ends_with (value s, tail) =
  ((slice (size s - size tail, size s) in s) = tail)
end_macro;

% The letters a to z become capitals (upper_case) or small letters (lower_case); every
% other character stays as it is.
macro upper_case primary_arg s = shift_letters_(s, 97, -32) end_macro;
macro lower_case primary_arg s = shift_letters_(s, 65, 32) end_macro;
macro shift_letters_ (value s, first, shift) =
  block local text_, code_; chars text_; text_ := "";
    loop i = 0 by 1 till size s - 1:
      code_ := code_of (slice (i, i + 1) in s);
      when (code_ >= first) and_also (code_ < first + 26): code_ := code_ + shift; end_when;
      text_ := text_ & char_of code_;
    end_loop;
    text_
  end_block
end_macro;

% Strings joined with a separator: joined(", ", "a", "b", "c") is "a, b, c".
macro joined (value separator) (tokens list) =
  block local text_, first_; chars text_; flag first_; text_ := ""; first_ := yes;
    loop s = list:
      when first_: first_ := no; otherwise: text_ := text_ & separator; end_when;
      text_ := text_ & s;
    end_loop;
    text_
  end_block
end_macro;

% Any number, vector, flag or string as text.
macro as_text primary_arg v =
  when number v: digits v
  else_when vector v: "(" & digits x_of v & "," & digits y_of v & ")"
  else_when flag v: when v: "yes" otherwise: "no" end_when
  else_when chars v: v
  otherwise: "(no text)"
  end_when
end_macro;

% ---- Loops ----

% loop i = one_to(5): ... runs i = 1, 2, 3, 4, 5; count_down(3) runs 3, 2, 1.
macro one_to (value n) = 1 by 1 till n end_macro;
macro count_down (value n) = n by -1 till 1 end_macro;
% n equal steps from a to b, both ends included: in_steps(0, 1, 4) runs 0, 0.25 ... 1.
% Each value is computed afresh from a, so that rounding does not add up along the way
% and the last value is b itself.
macro in_steps (value a, b, n) =
  a loop k = 1 by 1 till n: , a + k * (b - a) / n end_loop
end_macro;

% ---- Messages ----

% say_value(z) prints "z = " and the value of z.
macro say_value (suffixes v) = say spell v & " = " & as_text v end_macro;
macro warning (value s) = say "Warning: " & s end_macro;
% An error of the program with help lines of its own ("%" starts a new line).
macro fail (value message, help) =
  error_help help; error message; error_help ""
end_macro;
% Reports an error unless the condition holds.
macro expect (value condition, message) =
  when negate condition: error message; end_when
end_macro;
