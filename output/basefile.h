// Base files: the whole state of an initialisation run, loaded at start-up.
#pragma once

namespace ql {

// Finds and opens the base file named after "&" on the first line, or the default one;
// reports on the terminal and returns false if neither can be opened.
bool open_base_file();
// Reads the opened base file into the tables; false after a reported failure.
bool load_base();
void close_base_file();

}  // namespace ql
