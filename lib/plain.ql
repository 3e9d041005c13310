% plain.ql: the general-purpose library of QUILLANT.
%
% The build reads this file with the initialising program and dumps what it defines as
% the default base, plain.bas ("qlini plain make_base"); qlrun starts from that base, so
% every program run with qlrun can use these words at once. docs/base.md describes each
% of them with an example.
%
% Conventions: helper variables that a macro keeps to itself end in "_" and are made
% local to a block; a macro whose result is a value is written so that it can stand
% anywhere an expression can. The drawing words (devices, units, pens, glyphs, kerns)
% come last; docs/library.md describes them.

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

% ======== Drawing ========
%
% Devices and units, pens, drawing into the glyph being made, broad-pen strokes given by
% their edges, glyph boxes with labels for the proofs, and the font's kerns and
% ligatures.
%
% Every word checks what it is given. Misuse is an error of the program (with `fail`)
% whose help names the word and what it expected; the word then goes on with a harmless
% substitute, so that one slip does not spoil the rest of the font.

% ---- Checking the arguments of the drawing words ----

macro is_known_number_ primary_arg x = ((number x) and_also (is_known x)) end_macro;
macro is_known_vector_ primary_arg v = ((vector v) and_also (is_known v)) end_macro;
% A glyph code: a number from 0 to 255 or a string of one character.
macro is_code_ primary_arg c =
  when chars c: (size c = 1)
  else_when is_known_number_ c: is_between(round c, 0, 255)
  otherwise: no end_when
end_macro;
macro code_number_ primary_arg c = when chars c: code_of c otherwise: round c end_when end_macro;
% The usual complaint: "<word>: <what> must be <expected>", with the word's usage as help.
macro misuse_ (value word, what, expected, usage) =
  fail(word & ": " & what & " must be " & expected, usage)
end_macro;
macro need_number_ (value word, x, what, usage) =
  when negate is_known_number_ x: misuse_(word, what, "a known number", usage); end_when
end_macro;
macro need_positive_ (value word, x, what, usage) =
  when negate is_known_number_ x: misuse_(word, what, "a known number above 0", usage);
  else_when x <= 0: misuse_(word, what, "above 0, not " & digits x, usage); end_when
end_macro;
macro need_font_ (value word) =
  when is_unknown u:
    fail(word & ": no font has been begun",
      "Start the font with begin_font(body size, units per em) before this word.%"
      & "I use a body size of 10 points and 1000 units per em.");
    begin_font(10, 1000);
  end_when
end_macro;

% ---- Devices and units ----

% The device the font is made for. A command line can name one before the source is read:
%   qlrun '\device := "lowres"; include myfont'
% and default_device in the source then takes it instead of its own choice.
chars device; device := "";
number device_count_; device_count_ := 0;
chars device_name_[];
number device_dpi_[], device_proof_[], device_fit_[];
% pt, mm, cm, inch and px are lengths in pixels of the current device; dpi its dots per
% inch. They are unknown until a device is chosen.
number dpi, pt, mm, cm, inch, px;

macro find_device_ (value name) =
  block local found_; found_ := 0;
    loop i = 1 by 1 till device_count_:
      when device_name_[i] = name: found_ := i; end_when;
    end_loop;
    found_
  end_block
end_macro;

% add_device("name", dots per inch, proof level, grid fit): a new device, or new settings
% for one that exists.
chars usage_add_device_;
usage_add_device_ := "add_device(name, dots per inch, proof level, grid fit) takes a string%"
      & "and three numbers, such as add_device(" & quoted "fax" & ", 200, 0, 1).";
macro add_device (value name, resolution, proof, fit) =
  block local k_;
    when negate chars name: misuse_("add_device", "the name", "a string", usage_add_device_);
    else_when size name = 0: misuse_("add_device", "the name", "a string of letters", usage_add_device_);
    else_when negate is_known_number_ resolution:
      misuse_("add_device", "the resolution", "a known number", usage_add_device_);
    else_when (resolution < 10) or_else (resolution > 4000):
      misuse_("add_device", "the resolution", "between 10 and 4000 dots per inch", usage_add_device_);
    else_when negate (is_known_number_ proof and_also is_known_number_ fit):
      misuse_("add_device", "the proof level and the grid fit", "known numbers", usage_add_device_);
    otherwise:
      k_ := find_device_(name);
      when k_ = 0: device_count_ := device_count_ + 1; k_ := device_count_; end_when;
      device_name_[k_] := name; device_dpi_[k_] := resolution;
      device_proof_[k_] := proof; device_fit_[k_] := fit;
    end_when;
  end_block
end_macro;

add_device("proof", 1200, 1, 0);     % large pixels for checking, with labels and titles
add_device("screen", 96, 0, 1);      % a screen's pixels
add_device("lowres", 300, 0, 1);     % a printer of low resolution
add_device("highres", 600, 0, 1);    % a printer of high resolution

macro device_names_ =
  block local text_; chars text_; text_ := "";
    loop i = 1 by 1 till device_count_:
      text_ := text_ & when i > 1: ", " otherwise: "" end_when & device_name_[i];
    end_loop;
    text_
  end_block
end_macro;

% use_device("name"): makes the font for that device from now on.
macro use_device (value name) =
  block local k_;
    k_ := when chars name: find_device_(name) otherwise: 0 end_when;
    when k_ = 0:
      fail("use_device: there is no device called " & as_text name,
        "use_device(name) takes the name of a device, as a string: one of%"
        & device_names_ & ", or one made with add_device. I use proof.");
      k_ := find_device_("proof");
    end_when;
    device := device_name_[k_];
    dpi := device_dpi_[k_];
    pt := dpi / 72.27;
    inch := dpi; mm := dpi / 25.4; cm := 10mm; px := 1;
    px_per_pt_x := pt; px_per_pt_y := pt;
    proof_level := device_proof_[k_];
    grid_fit := device_fit_[k_];
  end_block
end_macro;

% default_device("name"): the device named on the command line (or chosen earlier by
% use_device), or else this one.
macro default_device (value name) =
  use_device(when is_known device: when device <> "": device otherwise: name end_when
    otherwise: name end_when)
end_macro;

% ---- The font ----

% u is the design unit in pixels; units_per_em of them make the body size.
number u, units_per_em;

% begin_font(body size in points, design units per em).
chars usage_begin_font_;
usage_begin_font_ := "begin_font(body size, units per em) takes the size in points (1 to 2047)%"
      & "and how many design units make one em, such as begin_font(10, 1000).";
macro begin_font (value body, per_em) =
  block
    when is_unknown pt: default_device("proof"); end_when;
    when negate is_known_number_ body: misuse_("begin_font", "the body size", "a known number", usage_begin_font_);
      body_size := 10;
    else_when (body < 1) or_else (body >= 2048):
      misuse_("begin_font", "the body size", "from 1 to 2047 points", usage_begin_font_); body_size := 10;
    otherwise: body_size := body; end_when;
    when negate is_known_number_ per_em:
      misuse_("begin_font", "the units per em", "a known number", usage_begin_font_); units_per_em := 1000;
    else_when (per_em < 1) or_else (per_em > 4000):
      misuse_("begin_font", "the units per em", "from 1 to 4000", usage_begin_font_); units_per_em := 1000;
    otherwise: units_per_em := per_em; end_when;
    u := body_size * pt / units_per_em;
    make_font := 1;
  end_block
end_macro;

% Design units as points, for the metric file.
% The product is taken first where it cannot grow too large, so that 300 units of a
% 10-point font with 1000 to the em are 3 points exactly.
macro as_points_ primary_arg x =
  when size x < 4000 * 8 / body_size: (x * body_size / units_per_em)
  otherwise: (x / units_per_em * body_size) end_when
end_macro;

% px_round x: a length in design units as whole pixels, never less than one pixel for a
% length above 0, so that the same length comes out the same everywhere in the font.
macro px_round primary_arg x =
  block local p_;
    need_font_("px_round");
    when negate is_known_number_ x:
      misuse_("px_round", "the length", "a known number",
        "px_round x takes a length in design units and gives whole pixels."); p_ := 0;
    otherwise: p_ := round(x * u);
      when (p_ < 1) and_also (x > 0): p_ := 1; end_when;
    end_when;
    p_
  end_block
end_macro;

% on_grid(x, thickness): the position nearest x (in pixels) at which a stem of that many
% whole pixels, centred there, has both its edges on grid lines.
chars usage_on_grid_;
usage_on_grid_ := "on_grid(x, thickness) takes a position and a thickness in pixels.";
macro on_grid (value x, thickness) =
  block
    need_number_("on_grid", x, "the position", usage_on_grid_);
    need_number_("on_grid", thickness, "the thickness", usage_on_grid_);
    when is_known_number_ x and_also is_known_number_ thickness:
      round(x - thickness / 2) + thickness / 2
    otherwise: 0 end_when
  end_block
end_macro;

% ---- Pens ----

% The pen that stroke, erase_stroke and fill_stroke use.
nib current_nib; current_nib := round_nib;

macro round_pen (value diameter) =
  block local d_;
    need_positive_("round_pen", diameter, "the diameter",
      "round_pen(diameter) takes the pen's diameter in pixels. I use 1.");
    d_ := when is_known_number_ diameter: when diameter > 0: diameter otherwise: 1 end_when
      otherwise: 1 end_when;
    round_nib scale_by d_
  end_block
end_macro;

macro square_pen (value side) =
  block local s_;
    need_positive_("square_pen", side, "the side",
      "square_pen(side) takes the length of the square's side in pixels. I use 1.");
    s_ := when is_known_number_ side: when side > 0: side / 2 otherwise: 0.5 end_when
      otherwise: 0.5 end_when;
    to_nib ((-s_, -s_) line (s_, -s_) line (s_, s_) line (-s_, s_) line closed)
  end_block
end_macro;

% broad_pen(width, thickness, angle): a flat nib, width across and thickness thin,
% turned so that its width runs at the angle (in degrees) from the x axis.
chars usage_broad_pen_;
usage_broad_pen_ := "broad_pen(width, thickness, angle) takes the nib's width and thickness%"
      & "in pixels and the angle of its width in degrees, such as broad_pen(8, 1, 30).";
macro broad_pen (value width, thickness, angle) =
  block local w_, t_;
    need_positive_("broad_pen", width, "the width", usage_broad_pen_);
    need_positive_("broad_pen", thickness, "the thickness", usage_broad_pen_);
    need_number_("broad_pen", angle, "the angle", usage_broad_pen_);
    w_ := when is_known_number_ width: when width > 0: width / 2 otherwise: 0.5 end_when
      otherwise: 0.5 end_when;
    t_ := when is_known_number_ thickness: when thickness > 0: thickness / 2
      otherwise: 0.5 end_when otherwise: 0.5 end_when;
    to_nib ((-w_, -t_) line (w_, -t_) line (w_, t_) line (-w_, t_) line closed)
      rotate_by when is_known_number_ angle: angle otherwise: 0 end_when
  end_block
end_macro;

macro use_pen (value q) =
  when nib q: current_nib := q;
  otherwise: misuse_("use_pen", "the pen", "a nib",
    "use_pen(pen) takes a pen such as round_pen(3) or broad_pen(8, 1, 30).");
  end_when
end_macro;

% ---- Drawing into the glyph ----

% The picture of the glyph being made; begin_glyph empties it and end_glyph emits it.
image glyph; glyph := empty_image;

% A straight segment, where join makes a curve: z1 line z2 line z3.
macro line = {bend 1} join {bend 1} end_macro;
% The rectangle from (left, bottom) to (right, top), run counterclockwise.
macro rectangle (value left, bottom, right, top) =
  (left, bottom) line (right, bottom) line (right, top) line (left, top) line closed
end_macro;

macro need_curve_ (value word, c, must_close) =
  when negate curve c:
    misuse_(word, "the argument", when must_close: "a closed curve" otherwise: "a curve" end_when,
      word & "(path) takes a path such as z1 join z2"
      & when must_close: " join closed" otherwise: "" end_when & ". Nothing is drawn.");
  else_when must_close and_also negate closed c:
    misuse_(word, "the path", "closed (end it with join closed)",
      word & "(path) fills the inside of a closed path. Nothing is drawn.");
  end_when
end_macro;
macro is_usable_ (value c, must_close) =
  when curve c: when must_close: closed c otherwise: yes end_when otherwise: no end_when
end_macro;

% Weights stay 0 or 1 where erasing needs them to: first everything inked counts once,
% then the erased part is taken away and what went below 1 is dropped.
macro take_away_ (value part) =
  prune glyph retain (1, infinity);
  glyph := glyph - part;
  prune glyph retain (1, infinity)
end_macro;

macro fill (value c) =
  need_curve_("fill", c, yes);
  when is_usable_(c, yes): paint glyph filled c; end_when
end_macro;
macro stroke (value p) =
  need_curve_("stroke", p, no);
  when is_usable_(p, no): paint glyph stroked p using current_nib; end_when
end_macro;
% The closed path filled and its outline stroked with the current pen, in one go.
macro fill_stroke (value c) =
  need_curve_("fill_stroke", c, yes);
  when is_usable_(c, yes): paint glyph filled c using current_nib; end_when
end_macro;
macro erase (value c) =
  need_curve_("erase", c, yes);
  when is_usable_(c, yes):
    block local part_; image part_; part_ := empty_image; paint part_ filled c;
      take_away_(part_);
    end_block;
  end_when
end_macro;
macro erase_stroke (value p) =
  need_curve_("erase_stroke", p, no);
  when is_usable_(p, no):
    block local part_; image part_; part_ := empty_image;
      paint part_ stroked p using current_nib; take_away_(part_);
    end_block;
  end_when
end_macro;

% ---- Broad-pen strokes by their edges ----

% z[k] is a knot of a stroke, zl[k] and zr[k] its two edge points.
vector z[], zl[], zr[];

% edges(k, position, width, angle): knot k of a stroke at the position, the nib there
% as wide as width and turned to the angle (0: edges left and right of the knot).
chars usage_edges_;
usage_edges_ := "edges(knot, position, width, angle) takes a knot number, a point, the%"
      & "stroke's width there and the angle of the nib in degrees, such as%"
      & "edges(1, (40, 0), 8, 0). The knot is left as it was.";
macro edges (value k, position, width, angle) =
  block
    when negate is_known_number_ k: misuse_("edges", "the knot", "a known number", usage_edges_);
    else_when negate is_known_vector_ position:
      misuse_("edges", "the position", "a known point", usage_edges_);
    else_when negate is_known_number_ width:
      misuse_("edges", "the width", "a known number", usage_edges_);
    else_when width < 0: misuse_("edges", "the width", "0 or more, not " & digits width, usage_edges_);
    else_when negate is_known_number_ angle:
      misuse_("edges", "the angle", "a known number", usage_edges_);
    otherwise:
      z[k] := position;
      zl[k] := position - width / 2 * unit_vector angle;
      zr[k] := position + width / 2 * unit_vector angle;
    end_when;
  end_block
end_macro;

% edge_direction(k, angle): the stroke runs at that angle (in degrees) through knot k,
% on both edges; without it the edges bend through their knots as join chooses.
number edge_dir_[];
macro edge_direction (value k, angle) =
  when negate (is_known_number_ k and_also is_known_number_ angle):
    fail("edge_direction: the knot and the angle must be known numbers",
      "edge_direction(knot, angle) takes a knot number and a direction in degrees,%"
      & "such as edge_direction(3, -90) for a stroke going down there.");
  otherwise: edge_dir_[k] := angle; end_when
end_macro;
macro dir_at_ (tokens k) =
  when is_known edge_dir_[k]: {unit_vector edge_dir_[k]} end_when
end_macro;

% The outline of a stroke through knots given in order: along one edge, across the end,
% back along the other edge and across the start, run counterclockwise.
macro edge_outline (tokens knots) =
  block local n_, bad_; n_ := 0; flag bad_; bad_ := no;
    loop k = knots: n_ := n_ + 1;
      when negate (is_known_vector_ zl[k] and_also is_known_vector_ zr[k]): bad_ := yes; end_when;
    end_loop;
    when n_ < 2:
      fail("edge_outline: a stroke needs at least two knots",
        "edge_outline(k1, k2, ...) and edge_stroke take the numbers of two or more%"
        & "knots set with edges. I use an empty outline.");
      origin line closed
    else_when bad_:
      fail("edge_outline: a knot has no edges yet",
        "Give every knot its edges with edges(k, position, width, angle) first.%"
        & "I use an empty outline.");
      origin line closed
    otherwise: edge_outline_(knots)
    end_when
  end_block
end_macro;
macro edge_outline_ (value first) (tokens rest) =
  block local left_, right_, c_; curve left_, right_, c_;
    left_ := zl[first] dir_at_(first) loop k = rest: join dir_at_(k) zl[k] end_loop;
    right_ := zr[first] dir_at_(first) loop k = rest: join dir_at_(k) zr[k] end_loop;
    c_ := left_ line backwards right_ line closed;
    when turns c_ < 0: c_ := backwards c_; end_when;
    c_
  end_block
end_macro;
macro edge_stroke (tokens knots) = fill(edge_outline(knots)) end_macro;

% ---- Glyphs ----

flag glyph_open_; glyph_open_ := no;
% The box of the glyph being made, in pixels: its width (whole pixels, the glyph's
% escapement), height and depth.
number wd, ht, dp;

% begin_glyph(code, width, height, depth): a new glyph; the dimensions in design units.
% The points z, zl and zr (and the edge directions) of the glyph before are forgotten, so that each glyph can state
% its own equations for them.
chars usage_begin_glyph_;
usage_begin_glyph_ := "begin_glyph(code, width, height, depth) takes a code (0 to 255 or a%"
      & "string of one character) and three lengths in design units,%"
      & "such as begin_glyph(" & quoted "A" & ", 700, 680, 0).";
macro begin_glyph (value code, width, height, depth) =
  block
    need_font_("begin_glyph");
    when glyph_open_:
      fail("begin_glyph: the glyph " & digits glyph_code & " has not been ended",
        "Every begin_glyph needs its end_glyph. I end the open one first.");
      end_glyph;
    end_when;
    when negate is_code_ code: misuse_("begin_glyph", "the code", "0 to 255 or one character", usage_begin_glyph_);
      glyph_code := 0;
    otherwise: glyph_code := code_number_ code; end_when;
    glyph_width := glyph_height := glyph_depth := glyph_italic := 0;
    wd := ht := dp := 0;
    need_number_("begin_glyph", width, "the width", usage_begin_glyph_);
    need_number_("begin_glyph", height, "the height", usage_begin_glyph_);
    need_number_("begin_glyph", depth, "the depth", usage_begin_glyph_);
    when is_known_number_ width: glyph_width := as_points_ width; wd := round(width * u); end_when;
    when is_known_number_ height: glyph_height := as_points_ height; ht := height * u; end_when;
    when is_known_number_ depth: glyph_depth := as_points_ depth; dp := depth * u; end_when;
    glyph_dx := wd; glyph_dy := 0;
    glyph := empty_image;
    vector z[], zl[], zr[]; number edge_dir_[];
    glyph_open_ := yes;
  end_block
end_macro;

% italic(amount): the italic correction of the glyph being made, in design units.
macro italic (value amount) =
  need_number_("italic", amount, "the correction", "italic(amount) takes a length in design units.");
  when is_known_number_ amount: glyph_italic := as_points_ amount; end_when
end_macro;

macro end_glyph =
  when glyph_open_: emit glyph; glyph_open_ := no;
  otherwise: fail("end_glyph: no glyph has been begun",
    "end_glyph emits the glyph that begin_glyph began. Nothing is emitted.");
  end_when
end_macro;

% show_glyph: shows the glyph being made in window 15 of the screen, its reference point
% 20 pixels in from the window's left and the top of its box 20 pixels down: a live view
% while the font is made (docs/screen.md tells where the screen appears).
macro show_glyph =
  when glyph_open_:
    window 15 top_left (0, 0) bottom_right (480, 640) anchor (-20, round(ht) + 20);
    view glyph onto 15;
  otherwise: fail("show_glyph: no glyph has been begun",
    "show_glyph shows the glyph between begin_glyph and end_glyph. Nothing is shown.");
  end_when
end_macro;

% label("name", point): a point that the proof sheet marks (only with proof_level
% positive, as the proof device sets it).
chars usage_label_;
usage_label_ := "label(name, point) takes a string and a known point in pixels.";
macro label (value name, point) =
  block
    when negate chars name: misuse_("label", "the name", "a string", usage_label_);
    else_when negate is_known_vector_ point: misuse_("label", "the point", "a known point", usage_label_);
    else_when proof_level > 0:
      remark name; remark_number x_of point; remark_number y_of point;
    end_when;
  end_block
end_macro;
% Labels the points z[k] of the listed knots with their numbers. Without proof
% information there is nothing to write, and the points are not even looked at: a font
% labels many points, and the printer devices should not pay for them.
macro label_points (tokens knots) =
  when proof_level > 0: loop k = knots: label(digits k, z[k]); end_loop end_when
end_macro;

% ---- Kerns and ligatures ----

% They are collected here and written when the font ends, all the steps of one left
% glyph together, as the metric file wants them.
number pair_count_; pair_count_ := 0;
number pair_left_[], pair_right_[], pair_amount_[], pair_result_[], pair_first_[];
number left_seen_[];

macro add_pair_ (value left, right, amount, result) =
  pair_count_ := pair_count_ + 1;
  pair_left_[pair_count_] := code_number_ left;
  pair_right_[pair_count_] := code_number_ right;
  pair_amount_[pair_count_] := amount;
  pair_result_[pair_count_] := result;
  pair_first_[pair_count_] := when is_known left_seen_[code_number_ left]: 0 otherwise: 1 end_when;
  left_seen_[code_number_ left] := 1
end_macro;

% kern(left, right, amount): space between two glyphs, in design units (below 0: closer).
chars usage_kern_;
usage_kern_ := "kern(left, right, amount) takes two glyph codes (0 to 255 or one%"
      & "character) and an amount in design units, such as kern(" & quoted "A" & ", " & quoted "V" & ", -60).";
macro kern (value left, right, amount) =
  block
    need_font_("kern");
    when negate (is_code_ left and_also is_code_ right):
      misuse_("kern", "the glyphs", "codes 0 to 255 or single characters", usage_kern_);
    else_when negate is_known_number_ amount: misuse_("kern", "the amount", "a known number", usage_kern_);
    otherwise: add_pair_(left, right, as_points_ amount, -1);
    end_when;
  end_block
end_macro;

% ligature(left, right, result): the pair is set as the glyph result.
chars usage_ligature_;
usage_ligature_ := "ligature(left, right, result) takes three glyph codes (0 to 255 or one%"
      & "character), such as ligature(" & quoted "f" & ", " & quoted "i" & ", 12).";
macro ligature (value left, right, result) =
  block
    when negate (is_code_ left and_also is_code_ right and_also is_code_ result):
      misuse_("ligature", "the glyphs", "codes 0 to 255 or single characters", usage_ligature_);
    otherwise: add_pair_(left, right, 0, code_number_ result);
    end_when;
  end_block
end_macro;

macro pair_step_ (value i) =
  when pair_result_[i] >= 0: pair_right_[i] lig pair_result_[i]
  otherwise: pair_right_[i] kern_by pair_amount_[i] end_when
end_macro;
% One ligkern statement for each left glyph: its ligatures first, then its kerns, each
% kind in the order given.
macro write_pairs_ =
  loop i = 1 by 1 till pair_count_:
    when pair_first_[i] = 1:
      block local first_; first_ := 0;
        loop j = pair_count_ by -1 till i:
          when pair_left_[j] = pair_left_[i]:
            when pair_result_[j] >= 0: first_ := j;
            else_when first_ = 0: first_ := j;
            else_when pair_result_[first_] < 0: first_ := j; end_when;
          end_when;
        end_loop;
        ligkern pair_left_[i]: pair_step_(first_)
          loop j = i by 1 till pair_count_:
            when (j <> first_) and_also (pair_left_[j] = pair_left_[i])
                and_also (pair_result_[j] >= 0): , pair_step_(j) end_when
          end_loop
          loop j = i by 1 till pair_count_:
            when (j <> first_) and_also (pair_left_[j] = pair_left_[i])
                and_also (pair_result_[j] < 0): , pair_step_(j) end_when
          end_loop;
      end_block;
    end_when;
  end_loop
end_macro;

% space(amount): the width of a space between words, in design units (font parameter 2).
macro space (value amount) =
  need_font_("space");
  need_number_("space", amount, "the amount", "space(amount) takes a length in design units.");
  when is_known_number_ amount: font_param 2: as_points_ amount; end_when
end_macro;

% end_font: writes the kerns and ligatures and ends the run.
macro end_font =
  when glyph_open_:
    fail("end_font: the glyph " & digits glyph_code & " has not been ended",
      "Every begin_glyph needs its end_glyph. I end it now.");
    end_glyph;
  end_when;
  write_pairs_;
  finish
end_macro;
