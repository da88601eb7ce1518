#pragma once
// Compiled sprite routines run in the project's 65C816 simulator as a bank file
// holds them: called through the bank's entry code over a random Super Hi-Res
// screen, traced instruction by instruction against the code that made them,
// and every byte of memory, every register and every cycle checked afterwards.

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiler.h"
#include "picture/picture.h"
#include "sprite_grid.h"  // by its own name, as the fuzz targets build the runner in

namespace tavik_test {

/// Repeatable random numbers on every platform, which the standard distributions are not.
class dice {
 public:
  explicit dice(uint32_t seed) : engine_(seed) {}
  int roll(int low, int high) { return low + int(engine_() % uint32_t(high - low + 1)); }
  bool chance(int percent) { return roll(0, 99) < percent; }
  uint32_t raw() { return engine_(); }

 private:
  std::mt19937 engine_;
};

/// The lines of a text without their line breaks (LF or CR LF).
std::vector<std::string> text_lines(const std::string& text);

/// The fields of a text between separators; a text ending in the separator ends in an empty one.
std::vector<std::string> split_text(const std::string& text, char separator);

/// Bank number at which the first bank file is loaded; the others follow it.
constexpr uint8_t FIRST_BANK = 0x02;

/// The pixels of a mapped sprite picture, as the compiler's generator reads them.
sprite_pixels pixels_of(const picture& sprite);

/// One instruction line of a routine: the fields BANK assembles, how many bytes the line
/// assembler gives it, and the bytes and cycles the line itself claims (-1: not stated).
struct code_instruction {
  std::string opcode;
  std::string operand;
  int assembled_bytes = 0;
  int nb_byte = -1;
  int nb_cycle = -1;
};

/// What a routine's code says about it: its byte and cycle totals, counting the first line's
/// CLC that BANK leaves out (-1: not stated), its instructions after that first line, and the
/// machine code that BANK would pack for it.
struct routine_code {
  long claimed_bytes = -1;
  long claimed_cycles = -1;
  std::vector<code_instruction> instructions;
  std::vector<uint8_t> machine_code;
};

/// Reads a code file's text: the totals of its first line's comment, every line assembled.
routine_code read_code_file(const std::string& text);

/// Reads the code lines of a routine as CODE keeps them: totals summed over all the lines,
/// each line's own bytes and cycles kept for the trace, every line assembled.
routine_code read_code_lines(const std::vector<code_line>& lines);

/// A bank file by hand: the entry code, the stack pointer cell, the entry table, the routines.
std::vector<uint8_t> bank_image(const std::vector<std::vector<uint8_t>>& routines);

/// One routine to run: where its bank put it and what it must draw.
struct routine_under_test {
  std::string name;  // for the messages
  const sprite_pixels* sprite = nullptr;
  int bank = 0;  // position of its bank file among the loaded ones
  int relative_number = 0;
  routine_code code;
  // The pieces of a routine too long for one bank after the part its bank holds: no processor
  // runs past the end of a bank, so each is put where the previous one began when the
  // processor reaches that one's end, and the straight-line code runs on as if it were there.
  std::vector<std::vector<uint8_t>> later_parts;
};

/// Runs the routine through its bank's entry code with the sprite's upper-left corner at screen
/// byte `column` of screen line `line`, and gives one message for every fault found.
std::vector<std::string> check_routine(const std::vector<std::vector<uint8_t>>& banks,
                                       const routine_under_test& routine, int column, int line,
                                       uint32_t seed);

/// The code lines assembled as BANK assembles them, alone in one bank (in parts when they pass
/// it), run and checked like `check_routine`; gives one message for every fault found.
std::vector<std::string> check_code_lines(const std::vector<code_line>& lines,
                                          const sprite_pixels& sprite, int column, int line,
                                          uint32_t seed);

/// Runs the routine of a code file's text like `check_code_lines`.
std::vector<std::string> check_code_text(const std::string& text, const sprite_pixels& sprite,
                                         int column, int line, uint32_t seed);

/// The screen places a sprite is proven at: the two far corners and one chosen by `seed`.
inline std::vector<std::pair<int, int>> proof_places(const sprite_pixels& sprite, uint32_t seed) {
  const int last_column = 160 - (sprite.width + 1) / 2;
  const int last_line = 200 - sprite.height;
  return {{0, 0},
          {last_column, last_line},
          {int(seed % uint32_t(last_column + 1)), int((seed / 7) % uint32_t(last_line + 1))}};
}

/// The faults one per line, or "" when there are none.
std::string joined(const std::vector<std::string>& faults);

}  // namespace tavik_test
