#pragma once
// The code lines of a routine and the one writer of the code file's text, which CODE's
// generator and the optimising generator both write their lines through.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/store.h"

/// The sums of the sizes and times of a list of code lines.
struct code_totals {
  int nb_byte = 0;
  int nb_cycle = 0;
};

/// Creates one code line and appends it to the store's code line list; on no memory for it,
/// the line is left out and counted (see `code_lines_left_out`).
void add_code_line(std::string_view label, std::string_view opcode, std::string_view operand,
                   std::string_view comment, int nb_byte, int nb_cycle);

/// Appends one line of a code file to `text`: label, TAB, opcode, TAB, operand, then TAB and
/// comment when there is a comment, and a single "\n" on every platform, which BANK reads back.
void append_code_line(std::string& text, std::string_view label, std::string_view opcode,
                      std::string_view operand, std::string_view comment);

/// The length of the text that `append_code_line` writes for these fields.
size_t code_line_length(std::string_view label, std::string_view opcode, std::string_view operand,
                        std::string_view comment);

/// One code line as the code file holds it (see `append_code_line`).
std::string code_line_text(const code_line& line);

/// The store's whole code line list as the text of a code file, first line to last.
std::string code_lines_text();

/// The sums of the sizes and times of the lines in the store's code line list.
code_totals code_line_totals();

/// The lines left out of the store's code line list for want of memory since it was last
/// emptied.
size_t code_lines_left_out();
