// File names: the three parts of a name, the packed external name, opening source
// files as line levels and the transcript with its first line.
#include "frontend/filenames.h"

#include "core/driver.h"
#include "core/errors.h"
#include "core/lineinput.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/config.h"
#include "dos/screen.h"
#include "eval/internals.h"
#include "frontend/input.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

StringId name_area, name_base, name_ext;
uint32_t area_end_pos, ext_start_pos;
StringId job_stem;
StringId transcript_name;
bool transcript_open;
dos::FileHandle log_file = dos::NO_FILE;
std::string packed_name;

namespace {
// The nearest integer of a Fixed16 value, halves away from zero.
int32_t round_fixed(Fixed16 x) {
    if (x >= 32768) return 1 + (x - 32768) / 65536;
    if (x >= -32768) return 0;
    return -(1 + (-(x + 32768)) / 65536);
}

// The transcript's full name.
std::string transcript_full_name;

// A host file name as the user sees it: the host's separators, within the name limit.
std::string shown_host_name(const std::string& opened) {
    return dos::host_path(opened).substr(0, FILE_NAME_MAX);
}
}  // namespace

void init_file_names() {
    name_area = name_base = name_ext = 0;
    job_stem = 0;
    transcript_name = 0;
    transcript_open = false;
    transcript_full_name.clear();
    packed_name.clear();
}

void start_file_name() {
    area_end_pos = 0;
    ext_start_pos = 0;
}

bool add_name_char(uint8_t c) {
    if (c == ' ') return false;
    if (c == '/') c = '\\';
    if (c == '.' && ext_start_pos == 0) ext_start_pos = pool_end;
    if (c == ':' || c == '\\') {
        area_end_pos = pool_end;
        ext_start_pos = 0;
    }
    reserve_pool(1);
    append_pool_char(c);
    return true;
}

void finish_file_name() {
    // Room for three more strings, so that the split below cannot fail half-way.
    if (string_count + 3 > max_string_count) {
        if (string_count + 3u > MAX_STRINGS)
            capacity_overflow(S_CAP_STRING_COUNT,
                              static_cast<int32_t>(MAX_STRINGS - initial_string_count));
        max_string_count = static_cast<uint16_t>(string_count + 3);
    }
    // The characters lie from the start of the string under construction to pool_end;
    // each part is closed as a string of its own by moving the string start.
    uint32_t end = pool_end;
    uint32_t area_end = area_end_pos ? area_end_pos + 1 : string_starts[string_count];
    if (ext_start_pos == 0) ext_start_pos = end;
    if (area_end_pos != 0) {
        pool_end = static_cast<uint16_t>(area_end);
        name_area = finish_string();
    } else {
        name_area = S_EMPTY;
    }
    if (ext_start_pos == area_end) {
        name_base = S_DEFAULT_NAME_TEXT;
    } else {
        pool_end = static_cast<uint16_t>(ext_start_pos);
        name_base = finish_string();
    }
    if (ext_start_pos == end) {
        name_ext = S_EMPTY;
    } else {
        pool_end = static_cast<uint16_t>(end);
        name_ext = finish_string();
    }
    pool_end = static_cast<uint16_t>(end);
}

void read_file_name() {
    start_file_name();
    while (cur_level.cursor < cur_level.bound && line_buf[cur_level.cursor] == ' ')
        ++cur_level.cursor;
    for (;;) {
        uint8_t c = line_buf[cur_level.cursor];
        if (c == ';' || c == '%') break;
        if (!add_name_char(c)) break;
        ++cur_level.cursor;
    }
    finish_file_name();
}

namespace {
void pack_string(StringId s) {
    if (s < 256) {
        if (packed_name.size() < FILE_NAME_MAX)
            packed_name.push_back(static_cast<char>(output_char[s]));
        return;
    }
    for (uint32_t j = string_starts[s]; j < string_starts[s + 1]; ++j)
        if (packed_name.size() < FILE_NAME_MAX)
            packed_name.push_back(static_cast<char>(output_char[pool_chars[j]]));
}
}  // namespace

void pack_name(StringId name, StringId area, StringId ext) {
    packed_name.clear();
    pack_string(area);
    pack_string(name);
    pack_string(ext);
}

void pack_job_file(StringId ext) {
    name_area = S_EMPTY;
    name_ext = ext;
    name_base = job_stem;
    pack_name(name_base, name_area, name_ext);
}

void pack_base_name(uint32_t a, uint32_t b) {
    if (b > a + FILE_NAME_MAX - 5) b = a + FILE_NAME_MAX - 5;
    packed_name.clear();
    for (uint32_t k = a; k <= b; ++k) {
        uint8_t c = line_buf[k];
        if (c == '/') c = '\\';
        packed_name.push_back(static_cast<char>(output_char[c]));
    }
    packed_name += ".bas";
    if (packed_name.size() > FILE_NAME_MAX) packed_name.resize(FILE_NAME_MAX);
}

std::string opened_full_name;

StringId opened_name_string() {
    return name_string_of(opened_full_name);
}

StringId name_string_of(const std::string& opened) {
    std::string full = shown_host_name(opened);
    if (pool_end + full.size() > POOL_SIZE || string_count >= MAX_STRINGS) return '?';
    reserve_pool(static_cast<uint32_t>(full.size()));
    for (char ch : full) append_pool_char(input_code[static_cast<uint8_t>(ch)]);
    return finish_string();
}

void ask_file_name(StringId kind, StringId default_ext) {
    start_error_message(kind == S_INPUT_FILE_KIND ? S_CANNOT_FIND : S_CANNOT_WRITE);
    put_file_name(name_base, name_area, name_ext);
    put_string(S_NAME_CLOSE);
    if (default_ext == S_SOURCE_EXT) show_input_context();
    put_fresh_string(S_PLEASE_TYPE);
    put_string(kind);
    if (interaction_mode < SCROLLING) fatal_stop(S_HELP_NEED_FILE_NAME);
    dos::term_discard_typeahead();
    return_to_text_mode();
    put_string(S_FILE_NAME_PROMPT);
    read_terminal_line();
    start_file_name();
    uint32_t k = buf_first;
    while (k < buf_last && line_buf[k] == ' ') ++k;
    for (; k < buf_last; ++k)
        if (!add_name_char(line_buf[k])) break;
    finish_file_name();
    if (name_ext == S_EMPTY) name_ext = default_ext;
    pack_name(name_base, name_area, name_ext);
}

dos::FileHandle open_job_output(StringId ext, StringId kind, bool removed_unless_finished) {
    pack_job_file(ext);
    for (;;) {
        std::string full = resolve_file_name(SEARCH_OUTPUT, packed_name);
        int err = 0;
        dos::FileHandle f = removed_unless_finished ? dos::open_unfinished(full, &err)
                                                    : dos::open_write(full, &err);
        if (f != dos::NO_FILE) {
            opened_full_name = full;
            return f;
        }
        io_succeeded(err);
        ask_file_name(kind, ext);
    }
}

bool try_open_input(uint8_t slot) {
    std::string full = resolve_file_name(SEARCH_INPUTS, packed_name);
    if (full.empty()) return false;
    int err = open_input_file(slot, full);
    if (err != 0) {
        io_succeeded(err);  // too many open files ends the run; anything else: not found
        return false;
    }
    opened_full_name = full;
    remember_input_name(slot, full);
    return true;
}

void open_source_file() {
    if (!at_line_level()) pop_exhausted_token_lists();
    if (!at_line_level()) {
        start_error_message(S_NAME_FROM_TOKENS);
        set_help({S_HELP_NAME_FROM_TOKENS_1, S_HELP_NAME_FROM_TOKENS_2, S_HELP_NAME_FROM_TOKENS_3});
        report_error();
        name_area = name_base = name_ext = S_EMPTY;
    } else {
        read_file_name();
    }
    if (name_ext == S_EMPTY) name_ext = S_SOURCE_EXT;
    pack_name(name_base, name_area, name_ext);
    for (;;) {
        push_line_level();
        if (try_open_input(cur_level.kind)) break;
        pop_line_level();
        ask_file_name(S_INPUT_FILE_KIND, S_SOURCE_EXT);
    }
    // Opening the transcript opens a file too; the level is named after its own file.
    std::string source_name = opened_full_name;
    if (job_stem == 0) {
        job_stem = name_base;
        open_transcript();
    }
    StringId origin = name_string_of(source_name);
    cur_level.origin = origin;
    string_refs[name_base] = PERMANENT_REF;
    if (terminal_column + string_length(origin) > MAX_LINE - 2) {
        put_newline();
    } else if (terminal_column > 0 || log_column > 0) {
        put_char(' ');
    }
    put_char('(');
    ++open_paren_count;
    put_string(origin);
    flush_output();  // the user sees which file is being read while it is read
    if (origin + 1 == string_count && origin >= 256) {
        drop_string(origin);
        cur_level.origin = name_base;
    }
    line_no = 1;
    read_line(cur_level.kind);
    confirm_line();
    line_buf[cur_level.bound] = '%';
    buf_first = cur_level.bound + 1u;
    cur_level.cursor = cur_level.begin;
}

void open_transcript() {
    if (transcript_open) return;
    // Elsewhere the transcript is opened between names and lines, with no string under
    // construction; but the fatal error routines open it before their report, so a
    // stop in the middle of a name (or of any other text) arrives here with that text
    // unfinished. The run ends and nothing will finish it: its characters are given
    // back, so that neither the transcript's name nor a name typed for it is joined to
    // them, and the room they took is there for the name.
    pool_end = string_starts[string_count];
    uint8_t saved = output_target;
    if (job_stem == 0) job_stem = S_DEFAULT_JOB_NAME;
    // The name prompt goes to the terminal: the transcript is what is being opened.
    output_target = TO_TERMINAL;
    log_file = open_job_output(S_TRANSCRIPT_EXT, S_TRANSCRIPT_KIND);
    transcript_full_name = opened_full_name;
    transcript_name = opened_name_string();
    output_target = TO_LOG;
    transcript_open = true;
    // The banner is written as it stands; the rest of the line may wrap as usual.
    log_text_raw(BANNER);
    if (base_banner != 0) put_string(base_banner);
    put_string(S_BANNER_SEPARATOR);
    put_int(round_fixed(iq_value[IQ_DAY]));
    put_char(' ');
    static const char months[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    int32_t m = round_fixed(iq_value[IQ_MONTH]);
    if (m >= 1 && m <= 12)
        for (int k = 0; k < 3; ++k) put_char(static_cast<uint8_t>(months[3 * (m - 1) + k]));
    put_char(' ');
    put_int(round_fixed(iq_value[IQ_YEAR]));
    put_char(' ');
    int32_t t = round_fixed(iq_value[IQ_TIME]);
    put_two_digits(t / 60);
    put_char(':');
    put_two_digits(t % 60);
    put_fresh_string(S_FIRST_LINE_ECHO);
    uint32_t end = input_levels[0].bound;
    if (level_count == 0) end = cur_level.bound;
    for (uint32_t k = 1; k < end; ++k) put_string(line_buf[k]);
    put_newline();
    output_target = static_cast<uint8_t>(saved + 2);
}

void put_transcript_name() {
    if (transcript_name >= 256) {
        put_string(transcript_name);
        return;
    }
    // The pool had no room for the name: it is shown from the host's name all the same,
    // so that the notice names the file that exists.
    for (char ch : shown_host_name(transcript_full_name))
        put_char(input_code[static_cast<uint8_t>(ch)]);
}

void close_transcript() {
    flush_output();
    dos::close_file(log_file);
    log_file = dos::NO_FILE;
}

}  // namespace ql
