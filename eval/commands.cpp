// Command statements that manage symbols, internal quantities and the run: saving,
// aliases, new internal quantities, delimiters, guarding, the interaction mode, the
// random seed, the every-job symbol, and messages with user help.
#include "core/arith.h"
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/savestack.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/filenames.h"
#include "frontend/macros.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

// help_message is the user's help string with one reference held by exec_message, or 0 when there
// is none. help_override makes the next error show it. long_help_shown switches later user errors
// to the short help.
StringId help_message = 0;
bool help_override = false;
bool long_help_shown = false;

// The loop stops at the first token after a symbol that is not a comma, which stays as the current
// token.
void exec_save_symbols() {
    do {
        read_symbol();
        save_symbol(tok_sym);
        next_expanded_token();
    } while (tok_cmd == CMD_COMMA_SIGN);
}

void exec_save_internal() {
    next_expanded_token();
    if (tok_cmd != CMD_INTERNAL) {
        start_error_message(S_NOT_INTERNAL_1);
        // A token with no symbol is named by a fixed string instead of a symbol name.
        if (tok_sym == 0)
            put_string(S_NOT_INTERNAL_CONSTANT);
        else
            put_string(symbol_name[tok_sym].name);
        put_string(S_NOT_INTERNAL_2);
        set_help({S_HELP_NOT_INTERNAL});
        put_back_error();
    } else {
        save_internal(static_cast<uint8_t>(tok_mod));
        // The token is put back so that exec_statement begins with the internal quantity just
        // saved.
        put_back_token();
    }
    // Normally the assignment to the internal quantity just saved.
    exec_statement();
}

namespace {

bool is_macro_command(uint16_t cmd) {
    return cmd == CMD_MACRO || cmd == CMD_MACRO_OP2 || cmd == CMD_MACRO_OP3 || cmd == CMD_MACRO_OP4;
}

}  // namespace

// A missing = or := is reported and the token put back, and the alias is made anyway.
void exec_alias() {
    read_symbol();
    SymbolId l = tok_sym;
    next_expanded_token();
    if (tok_cmd != CMD_EQUAL_SIGN && tok_cmd != CMD_ASSIGN) {
        report_missing('=');
        set_help({S_HELP_ALIAS_EQUALS_1, S_HELP_ALIAS_EQUALS_2, S_HELP_ALIAS_EQUALS_3});
        put_back_error();
    }
    read_symbol();
    if (is_macro_command(tok_cmd)) {
        // One more owner of the macro's body: its reference node counts them.
        NodeRef body = static_cast<NodeRef>(tok_mod);
        // The count is raised before clear_symbol drops l's old meaning.
        set_token_info(body, static_cast<uint16_t>(token_info(body) + 1));
    }
    clear_symbol(l, false);
    symbol_meaning[l].command = tok_cmd;
    // A variable's operand is not copied: l becomes a variable command with operand 0.
    symbol_meaning[l].operand = tok_cmd == CMD_VARIABLE ? 0 : static_cast<uint16_t>(tok_mod);
    next_expanded_token();
}

void exec_declare_internal() {
    do {
        // The check comes before the symbol is read, so iq_count never passes IQ_MAX. With
        // iq_count at 40, the next name gets index 41 and value 0.
        if (iq_count == IQ_MAX) capacity_overflow(S_CAP_INTERNALS, IQ_MAX);
        read_fresh_symbol();
        ++iq_count;
        symbol_meaning[tok_sym].command = CMD_INTERNAL;
        symbol_meaning[tok_sym].operand = iq_count;
        iq_name[iq_count] = symbol_name[tok_sym].name;
        iq_value[iq_count] = 0;
        next_expanded_token();
    } while (tok_cmd == CMD_COMMA_SIGN);
}

void exec_declare_delims() {
    read_fresh_symbol();
    SymbolId l = tok_sym;
    read_fresh_symbol();
    SymbolId r = tok_sym;
    // Each delimiter's operand names its partner, so either one can find the other.
    symbol_meaning[l].command = CMD_OPEN_DELIM;
    symbol_meaning[l].operand = r;
    symbol_meaning[r].command = CMD_CLOSE_DELIM;
    symbol_meaning[r].operand = l;
    next_expanded_token();
}

void exec_protect() {
    int32_t m = tok_mod;
    do {
        read_symbol();
        uint16_t& cmd = symbol_meaning[tok_sym].command;
        // tok_mod 0 removes the guard and 1 adds it by moving the code across GUARDED_OFFSET. A
        // symbol already in that state is left as it is, so repeating the command changes nothing.
        if (m == 0 && cmd >= GUARDED_OFFSET) cmd = static_cast<uint16_t>(cmd - GUARDED_OFFSET);
        if (m == 1 && cmd < GUARDED_OFFSET) cmd = static_cast<uint16_t>(cmd + GUARDED_OFFSET);
        next_expanded_token();
    } while (tok_cmd == CMD_COMMA_SIGN);
}

void exec_set_interaction() {
    put_newline();
    interaction_mode = static_cast<uint8_t>(tok_mod);
    // An open transcript shifts the target up by 2.
    output_target = interaction_mode == SILENT ? TO_NOWHERE : TO_TERMINAL;
    if (transcript_open) output_target = static_cast<uint8_t>(output_target + 2);
    next_expanded_token();
}

void exec_seed_random() {
    next_expanded_token();
    if (tok_cmd != CMD_ASSIGN) {
        report_missing(S_WORD_ASSIGN);
        set_help({S_HELP_SEED_ASSIGN});
        put_back_error();
    }
    next_expanded_token();
    parse_expression();
    // An unknown value is reported and dropped, and the generator is not reseeded.
    if (acc_type != VT_KNOWN_NUMERIC) {
        show_bad_value(NULL_REF, S_UNKNOWN_IGNORED);
        set_help({S_HELP_UNKNOWN_IGNORED_1, S_HELP_UNKNOWN_IGNORED_2});
        report_error_and_drop();
        return;
    }
    seed_random(acc_value);
    if (output_target == TO_LOG || output_target == TO_BOTH) {
        uint8_t kept = output_target;
        // The trace goes only to the log: the target is switched and then restored.
        output_target = TO_LOG;
        put_fresh_string('{');
        put_string(S_SEED_TRACE);
        put_fixed(acc_value);
        put_char('}');
        put_fresh_string(S_EMPTY);
        output_target = kept;
    }
}

void exec_each_job() {
    read_symbol();
    each_job_symbol = tok_sym;
    next_expanded_token();
}

void exec_message() {
    int32_t m = tok_mod;
    next_expanded_token();
    parse_expression();
    if (acc_type != VT_STRING) {
        show_bad_value(NULL_REF, S_MESSAGE_NOT_STRING);
        set_help({S_HELP_MESSAGE_NOT_STRING});
        report_error_and_drop();
        return;
    }
    StringId s = static_cast<StringId>(acc_value);
    // tok_mod 0 prints the string on a fresh line, 1 reports it as an error, and any other value
    // makes it the help for later errors.
    if (m == 0) {
        put_fresh_string(S_EMPTY);
        put_string(s);
    } else if (m == 1) {
        start_error_message(S_EMPTY);
        put_string(s);
        if (help_message != 0) {
            help_override = true;
        } else if (long_help_shown) {
            set_help({S_HELP_USER_ERROR_AGAIN});
        } else {
            // Only below STOP_ON_ERROR is the long help marked as shown, so in other modes it
            // keeps appearing.
            if (interaction_mode < STOP_ON_ERROR) long_help_shown = true;
            set_help({S_HELP_USER_ERROR_1, S_HELP_USER_ERROR_2, S_HELP_USER_ERROR_3,
                      S_HELP_USER_ERROR_4});
        }
        // The error routine shows the user's help in place of the help lines.
        use_error_help = help_override;
        error_help_text = help_message;
        report_error();
        // Both flags are reset so that later errors show their own help.
        help_override = false;
        use_error_help = false;
    } else {
        // The old help string's reference is released first. An empty string clears the help.
        if (help_message != 0) release_string_ref(help_message);
        if (string_length(s) == 0) {
            help_message = 0;
        } else {
            help_message = s;
            add_string_ref(help_message);
        }
        error_help_text = help_message;
    }
    drop_acc(0);
}

}  // namespace ql
