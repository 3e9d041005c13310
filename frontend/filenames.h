// File names: scanning, splitting and packing them; opening source files and the
// transcript.
#pragma once
#include <cstdint>
#include <string>

#include "core/types.h"
#include "dos/host.h"

namespace ql {

// Longest external name: the host's path limit (names are not cut to DOS lengths).
constexpr uint32_t FILE_NAME_MAX = 4095;

// --- name state ---
extern StringId name_area, name_base, name_ext;
extern uint32_t area_end_pos, ext_start_pos;
extern StringId job_stem;
extern StringId transcript_name;
extern bool transcript_open;
extern dos::FileHandle log_file;
extern std::string packed_name;

void init_file_names();

void start_file_name();
bool add_name_char(uint8_t c);
void finish_file_name();
void pack_name(StringId name, StringId area, StringId ext);
void pack_job_file(StringId ext);
void open_transcript();
// Ends the transcript's last line, and closes it (the caller has written the rest).
void close_transcript();
// Prints the name under which the transcript was opened (also when the pool had no room
// to record it).
void put_transcript_name();

}  // namespace ql

namespace ql {
void read_file_name();
// The name of a base file from line_buf[a..b], with the base extension.
void pack_base_name(uint32_t a, uint32_t b);
// The full name under which the last file was opened, as a string ("?" if no room).
StringId opened_name_string();
// A host file name as a string in internal code ("?" if there is no room).
StringId name_string_of(const std::string& host_name);
void ask_file_name(StringId kind, StringId default_ext);
// Creates the job's output file with extension ext in the output directory, asking for
// other names (of the given kind) until one can be created; its full name is then the
// last opened name (opened_name_string). A file removed_unless_finished must be closed
// with dos::finish_output, or it is removed when the process ends.
dos::FileHandle open_job_output(StringId ext, StringId kind, bool removed_unless_finished = false);
// The full host name of the last file opened.
extern std::string opened_full_name;
void open_source_file();
}  // namespace ql
