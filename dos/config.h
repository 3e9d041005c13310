// The configuration step: command-line options, and where the program finds its files.
#pragma once
#include <cstdint>
#include <string>

namespace ql {

// Reads the command line into run_options. "--help" and "--version" are answered here
// and end the process with exit code 0.
void configure(int argc, char** argv);

// Search kinds for resolve_file_name.
constexpr uint8_t SEARCH_OUTPUT = 0;
constexpr uint8_t SEARCH_INPUTS = 1;
constexpr uint8_t SEARCH_BASES = 2;

// The full name under which a packed name is to be opened: output files go into the
// output directory; input and base files are looked for as given, and base files also
// beside the program.
std::string resolve_file_name(uint8_t kind, const std::string& packed);
// Candidate full names for a search, in order.
int candidate_names(uint8_t kind, const std::string& packed, std::string out[], int max);

// Asks a launcher, if one started us, to open an editor on the input file at a line.
// Without a launcher nothing happens.
void request_editor(uint8_t input_slot, int32_t line);

}  // namespace ql

namespace ql::dos {
// The number of files the process may have open at once.
int32_t handle_table_size();
}  // namespace ql::dos
