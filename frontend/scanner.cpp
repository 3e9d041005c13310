// The token scanner: numeric and string constants and symbols from line levels, stored
// tokens from token-list levels, and the check of guarded symbols.
#include "frontend/scanner.h"

#include "eval/variables.h"

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/lineinput.h"
#include "dos/screen.h"
#include "frontend/filenames.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/values.h"
#include "frontend/commands.h"
#include "frontend/input.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

// Together these three fields hold the current token; tok_sym is 0 for constants and capsules.
uint16_t tok_cmd;
int32_t tok_mod;
uint16_t tok_sym;
uint8_t char_category[256];
// scan_mode_info depends on the mode. It holds the closing delimiter symbol (or 0) while
// absorbing, the symbol in operator or loop definitions, the variable node in variable-macro
// definitions, and the number printed for an incomplete conditional while skipping.
uint8_t scan_mode;
int32_t scan_mode_info;

void init_char_categories() {
    // Any character not named below stays invalid. Upper and lower case letters are both CC_LETTER
    // (c + 32), and code 12 is the page break.
    for (int c = 0; c < 256; ++c) char_category[c] = CC_INVALID;
    for (int c = 'A'; c <= 'Z'; ++c) char_category[c] = char_category[c + 32] = CC_LETTER;
    for (int c = '0'; c <= '9'; ++c) char_category[c] = CC_DIGIT;
    char_category['_'] = CC_LETTER;
    char_category['.'] = CC_PERIOD;
    char_category[' '] = char_category['\t'] = CC_SPACE;
    char_category['%'] = CC_END_MARK;
    char_category['"'] = CC_QUOTE;
    char_category[','] = CC_COMMA;
    char_category[';'] = CC_SEMI;
    char_category['('] = CC_LPAREN;
    char_category[')'] = CC_RPAREN;
    for (char c : {'<', '=', '>', ':', '|'}) char_category[static_cast<uint8_t>(c)] = CC_RELATION;
    char_category['`'] = char_category['\''] = CC_TICK;
    char_category['+'] = char_category['-'] = CC_SIGN;
    for (char c : {'/', '*', '\\'}) char_category[static_cast<uint8_t>(c)] = CC_STAR_SLASH;
    char_category['!'] = char_category['?'] = CC_BANG;
    for (char c : {'#', '&', '$', '@'}) char_category[static_cast<uint8_t>(c)] = CC_MISC;
    char_category['^'] = char_category['~'] = CC_HAT;
    char_category['['] = CC_LBRACKET;
    char_category[']'] = CC_RBRACKET;
    char_category['{'] = char_category['}'] = CC_BRACE;
    char_category[12] = CC_PAGE_BREAK;
}

namespace {

// An error found while reading characters: no tokens may be deleted meanwhile, since
// deleting reads on from the very place that is wrong.
void scanner_error(StringId message, std::initializer_list<StringId> help) {
    start_error_message(message);
    set_help(help);
    // Deletions are turned off only while the report runs and are turned back on afterwards.
    deletions_allowed = false;
    report_error();
    deletions_allowed = true;
}

// TOKEN means a token was produced, RESTART means try again from scan_token (the level may have
// changed), and CONTINUE means keep reading the same line.
enum class Step { TOKEN, RESTART, CONTINUE };

// The line is used up: fetch the next one (or end the level). RESTART when the level
// changed under the scanner, CONTINUE to go on reading the current level.
Step advance_line() {
    // Levels with an origin above SRC_STRING read from files. At end of file a ')' is printed, the
    // level is popped, and guard_check runs with tok_sym 0, so an unfinished definition or
    // conditional is reported as ended by the file.
    if (cur_level.origin > SRC_STRING) {
        ++line_no;
        buf_first = cur_level.begin;
        if (!end_file_now) {
            if (read_line(cur_level.kind))
                confirm_line();
            else
                end_file_now = true;
        }
        if (end_file_now) {
            put_char(')');
            --open_paren_count;
            flush_output();
            end_file_now = false;
            pop_line_level();
            tok_sym = 0;
            guard_check();
            return Step::RESTART;
        }
        // A '%' sentinel after the line's last character gives CC_END_MARK, which brings the
        // scanner back here when the line runs out.
        line_buf[cur_level.bound] = '%';
        buf_first = cur_level.bound + 1u;
        cur_level.cursor = cur_level.begin;
    } else if (level_count > 0) {
        pop_line_level();
        return Step::RESTART;
    } else {
        if (!transcript_open) open_transcript();
        if (interaction_mode > NO_STOP) {
            // The hint is printed only when the previous terminal line was empty.
            if (cur_level.bound == cur_level.begin) put_fresh_string(S_HINT_END_INPUT);
            put_newline();
            buf_first = cur_level.begin;
            return_to_text_mode();
            put_string('*');
            read_terminal_line();
            cur_level.bound = static_cast<uint16_t>(buf_last);
            line_buf[cur_level.bound] = '%';
            buf_first = cur_level.bound + 1u;
            cur_level.cursor = cur_level.begin;
        } else {
            fatal_stop(S_HELP_NO_MORE_INPUT);
        }
    }
    poll_interrupt();
    return Step::CONTINUE;
}

void scan_number(uint32_t first) {
    uint32_t k = first;
    int32_t n = 0;
    while (char_category[line_buf[k]] == CC_DIGIT) {
        // Digits are added only while n is below NUMBER_LIMIT, so n never exceeds 10*4095+9. Any n
        // of 4096 or more is reported as too large.
        if (n < NUMBER_LIMIT) n = 10 * n + (line_buf[k] - '0');
        ++k;
    }
    Fixed16 f = 0;
    // A period starts a fraction only when a digit follows, so "3." yields 3 and leaves the period
    // to be scanned next. Only the first FRACTION_DIGITS_MAX digits are kept.
    if (line_buf[k] == '.' && char_category[line_buf[k + 1]] == CC_DIGIT) {
        ++k;
        uint32_t digits = 0;
        while (char_category[line_buf[k]] == CC_DIGIT) {
            if (digits < FRACTION_DIGITS_MAX) digit_buffer[digits++] = line_buf[k] - '0';
            ++k;
        }
        f = decimal_fraction(digits);
        // A fraction that comes back as a whole unit (65536) is carried into the integer part.
        if (f == 65536) {
            ++n;
            f = 0;
        }
    }
    cur_level.cursor = static_cast<uint16_t>(k);
    tok_cmd = CMD_NUMBER_LIT;
    if (n < NUMBER_LIMIT) {
        // The result is 16.16 fixed point, so "2" gives 131072. An oversized constant becomes
        // LARGEST_CONSTANT after the error.
        tok_mod = n * 65536 + f;
    } else {
        scanner_error(S_NUMBER_TOO_LARGE, {S_HELP_NUMBER_1, S_HELP_NUMBER_2});
        tok_mod = LARGEST_CONSTANT;
    }
}

// A string constant whose opening quote was just read; false if it is not closed.
bool scan_string() {
    uint32_t k = cur_level.cursor;
    // k is just past the opening quote, so a quote here is the empty string.
    if (line_buf[k] == '"') {
        cur_level.cursor = static_cast<uint16_t>(k + 1);
        tok_mod = S_EMPTY;
        tok_cmd = CMD_STRING_LIT;
        return true;
    }
    // The quote placed after the line end guarantees that the search stops. If j passes the bound,
    // the string was not closed; the cursor is left at the bound so the end mark is read next.
    line_buf[cur_level.bound + 1u] = '"';
    uint32_t j = k + 1;
    while (line_buf[j] != '"') ++j;
    if (j > cur_level.bound) {
        cur_level.cursor = cur_level.bound;
        scanner_error(S_INCOMPLETE_STRING, {S_HELP_STRING_1, S_HELP_STRING_2, S_HELP_STRING_3});
        return false;
    }
    if (j == k + 1) {
        // A one-character string is represented by its character code, not by a pool string.
        tok_mod = line_buf[k];
    } else {
        reserve_pool(j - k);
        for (uint32_t i = k; i < j; ++i) append_pool_char(line_buf[i]);
        tok_mod = finish_string();
    }
    cur_level.cursor = static_cast<uint16_t>(j + 1);
    tok_cmd = CMD_STRING_LIT;
    return true;
}

// The end of a symbol that starts at `start` with category `cat`.
uint32_t symbol_end(uint32_t start, uint8_t cat) {
    // Commas, semicolons and parentheses are always one-character symbols. Any other character
    // runs on through the longest stretch of its own category, so "<=" is one symbol, while "x1"
    // is the symbol x followed by the number 1.
    uint32_t k = start + 1;
    switch (cat) {
        case CC_COMMA:
        case CC_SEMI:
        case CC_LPAREN:
        case CC_RPAREN:
            return k;
        default:
            break;
    }
    while (char_category[line_buf[k]] == cat) ++k;
    return k;
}

// The meaning of tok_sym; false if a guarded symbol was refused.
bool take_meaning() {
    const Meaning& m = symbol_meaning[tok_sym];
    // Only the low byte is the command. Values at or above GUARDED_OFFSET are guarded symbols; a
    // refusal by guard_check returns false, and scanning restarts, picking up the recovery token
    // it inserted.
    tok_cmd = static_cast<uint16_t>(m.command & 0xFF);
    tok_mod = m.operand;
    if (tok_cmd >= GUARDED_OFFSET) {
        if (!guard_check()) return false;
        tok_cmd = static_cast<uint16_t>(tok_cmd - GUARDED_OFFSET);
    }
    return true;
}

// One token from a token-list level.
Step scan_stored_token() {
    NodeRef p = cur_level.cursor;
    // Nodes from high_area_start upward are one-word tokens. Their info is a symbol, an expression
    // parameter (a capsule taken from param_stack at the level's bound plus its offset), or a
    // suffix or text parameter, whose token list is pushed so that reading continues from it.
    if (p >= high_area_start) {
        uint16_t v = token_info(p);
        cur_level.cursor = node_link(p);
        if (v < EXPR_PARAM_BASE) {
            tok_sym = v;
            return take_meaning() ? Step::TOKEN : Step::RESTART;
        }
        if (v < SUFFIX_PARAM_BASE) {
            tok_cmd = CMD_CAPSULE;
            tok_mod = param_stack[cur_level.bound + (v - EXPR_PARAM_BASE)];
            tok_sym = 0;
            return Step::TOKEN;
        }
        uint16_t k = v < TEXT_PARAM_BASE ? v - SUFFIX_PARAM_BASE : v - TEXT_PARAM_BASE;
        push_token_list(param_stack[cur_level.bound + k], LK_PARAM_TEXT);
        return Step::RESTART;
    }
    if (p > NULL_REF) {
        // Other nodes are either constants stored as tokens or capsule value nodes. A string
        // constant gets an extra reference because the current token now holds it.
        if (name_kind(p) == NK_TOKEN) {
            tok_mod = value_field(p);
            if (value_type(p) == VT_KNOWN_NUMERIC) {
                tok_cmd = CMD_NUMBER_LIT;
            } else {
                tok_cmd = CMD_STRING_LIT;
                add_string_ref(static_cast<StringId>(tok_mod));
            }
        } else {
            tok_cmd = CMD_CAPSULE;
            tok_mod = p;
        }
        cur_level.cursor = node_link(p);
        return Step::TOKEN;
    }
    // A null cursor means the list is used up.
    pop_token_list();
    return Step::RESTART;
}

// One token from a line level.
Step scan_line_token() {
    for (;;) {
        uint32_t start = cur_level.cursor;
        uint8_t c = line_buf[start];
        cur_level.cursor = static_cast<uint16_t>(start + 1);
        uint8_t cat = char_category[c];
        switch (cat) {
            case CC_DIGIT:
                scan_number(start);
                return Step::TOKEN;
            case CC_PERIOD: {
                // A period followed by a digit begins a number. A lone period is skipped like a
                // space, and two or more periods form a symbol.
                uint8_t next = char_category[line_buf[start + 1]];
                if (next == CC_DIGIT) {
                    scan_number(start);
                    return Step::TOKEN;
                }
                if (next != CC_PERIOD) continue;
                break;
            }
            case CC_SPACE:
                continue;
            case CC_END_MARK: {
                // A RESTART here means the line level was popped, so the outer loop must check the
                // level kind again.
                Step s = advance_line();
                if (s == Step::RESTART) return s;
                continue;
            }
            case CC_QUOTE:
                return scan_string() ? Step::TOKEN : Step::RESTART;
            case CC_INVALID:
                // The bad character is already consumed (the cursor moved past it), so a restart
                // goes on with the next one.
                scanner_error(S_INVALID_CHARACTER, {S_HELP_INVALID_1, S_HELP_INVALID_2});
                return Step::RESTART;
            case CC_PAGE_BREAK:
                if (guard_check()) continue;
                return Step::RESTART;
            default:
                break;
        }
        uint32_t end = symbol_end(start, cat);
        cur_level.cursor = static_cast<uint16_t>(end);
        tok_sym = lookup_symbol(start, end - start);
        return take_meaning() ? Step::TOKEN : Step::RESTART;
    }
}

}  // namespace

void scan_token() {
    for (;;) {
        // Reset before every attempt, so a constant or capsule ends with tok_sym 0.
        tok_sym = 0;
        Step s = cur_level.kind > LK_LINE_MAX ? scan_stored_token() : scan_line_token();
        if (s == Step::TOKEN) return;
    }
}

bool guard_check() {
    // Outside SM_NORMAL this always returns false after inserting a recovery token. The offending
    // symbol, if any, is backed up first so it is read again after that token.
    if (scan_mode == SM_NORMAL) return true;
    deletions_allowed = false;
    if (tok_sym != 0) {
        NodeRef p = take_word();
        set_token_info(p, tok_sym);
        push_token_list(p, LK_BACKED_UP);
    }
    SymbolId recovery;
    if (scan_mode != SM_SKIPPING) {
        put_runaway();
        start_error_message(tok_sym != 0 ? S_FORBIDDEN_TOKEN : S_FILE_ENDED);
        put_string(S_WHILE_SCANNING);
        set_help({S_HELP_RUNAWAY_1, S_HELP_RUNAWAY_2, S_HELP_RUNAWAY_3, S_HELP_RUNAWAY_4});
        switch (scan_mode) {
            case SM_FLUSHING:
                put_string(S_SCANNING_STATEMENT);
                // help_texts[3] is the fourth help line set just above, replaced with
                // mode-specific advice.
                help_texts[3] = S_HELP_RUNAWAY_FLUSHING;
                recovery = SYM_SEMI_COPY;
                break;
            case SM_ABSORBING:
                put_string(S_SCANNING_TEXT);
                help_texts[3] = S_HELP_RUNAWAY_TEXT;
                // With a delimiter recorded, the copy of ')' is given that delimiter's operand;
                // without one, the group-end copy is used instead.
                if (scan_mode_info != 0) {
                    recovery = SYM_RIGHT_DELIM_COPY;
                    symbol_meaning[SYM_RIGHT_DELIM_COPY].operand =
                        static_cast<uint16_t>(scan_mode_info);
                } else {
                    recovery = SYM_GROUP_END_COPY;
                }
                break;
            case SM_VAR_DEFINING:
            case SM_OP_DEFINING:
                put_string(S_SCANNING_DEFINITION);
                if (scan_mode == SM_OP_DEFINING)
                    put_string(symbol_name[scan_mode_info].name);
                else
                    put_variable_name(static_cast<NodeRef>(scan_mode_info));
                recovery = SYM_DEF_END_COPY;
                break;
            default:
                put_string(S_SCANNING_LOOP);
                put_string(symbol_name[scan_mode_info].name);
                put_string(S_SCANNING_LOOP_END);
                help_texts[3] = S_HELP_RUNAWAY_LOOP;
                recovery = SYM_LOOP_END_COPY;
                break;
        }
    } else {
        start_error_message(S_INCOMPLETE_CONDITIONAL);
        put_int(scan_mode_info);
        set_help(
            {tok_sym != 0 ? S_HELP_SKIP_1 : S_HELP_SKIP_FILE_ENDED, S_HELP_SKIP_2, S_HELP_SKIP_3});
        recovery = SYM_COND_END_COPY;
    }
    tok_sym = recovery;
    insert_error();
    deletions_allowed = true;
    return false;
}

}  // namespace ql
