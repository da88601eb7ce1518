#pragma once
// cc65's assembler and linker as oracles: finding them, and turning the dispatch source's
// syntax into theirs.

#include <cstdint>
#include <string>

namespace tavik_test {

/// The path of a program found on PATH, or empty.
std::string find_program(const std::string& name);

/// A source in the dispatch source's syntax (label, TAB, opcode, TAB, operand; "*" comment
/// lines; HEX and DA data) in ca65's, with 16-bit registers: labels get their colon, HEX
/// items become bytes in the order written, DA items 16-bit addresses.
std::string dispatch_syntax_to_ca65(const std::string& text);

/// The 24-bit address of label `name` in a label file that ld65 wrote with -Ln
/// ("al 030000 .DrawSpritesL"), or 0 when the file does not name it.
uint32_t label_address(const std::string& labels, const std::string& name);

}  // namespace tavik_test
