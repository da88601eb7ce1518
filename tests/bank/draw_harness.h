#pragma once
// The drawing proof: a packed sprite routine run in the 65C816 simulator over a
// random Super Hi-Res screen, and every byte of memory checked afterwards.

#include <cstdint>
#include <string>
#include <vector>

namespace draw_proof {

/// Bank number at which the first bank file is loaded; the others follow it.
constexpr uint8_t FIRST_BANK = 0x02;

/// A sprite after the CODE colour mapping: a colour number 0 to 15, or 255 for the background.
struct sprite_pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

/// How `random_sprite` draws its shapes.
enum class sprite_style { noise, blob, tiles, runs, blank };

/// A random sprite of the given size and style, using between 1 and 16 colour numbers.
sprite_pixels random_sprite(uint32_t seed, int width, int height, sprite_style style);

/// One instruction line of a code file: its opcode and operand fields.
struct code_instruction {
  std::string opcode;
  std::string operand;
};

/// What a code file says about its routine: the first line's cycle total and its instructions.
struct code_file_summary {
  long claimed_cycles = -1;
  std::vector<code_instruction> instructions;  // after the first line, which BANK does not assemble
};

/// Reads the summary of a code file's text; claimed_cycles stays -1 when the first line lacks it.
code_file_summary summarize_code_file(const std::string& text);

/// One routine to prove: where BANK put it and what it must draw.
struct routine_under_test {
  std::string name;  // for the messages
  const sprite_pixels* sprite = nullptr;
  int bank = 0;  // position of its bank file among the loaded ones
  int relative_number = 0;
  code_file_summary code;
};

/// Runs the routine through its bank's entry code with the sprite's upper-left corner at screen
/// byte `column` of screen line `line`, and gives one message for every fault found.
std::vector<std::string> check_routine(const std::vector<std::vector<uint8_t>>& banks,
                                       const routine_under_test& routine, int column, int line,
                                       uint32_t seed);

/// The relative number and bank of each sprite, in sprite order, read from a dispatch source.
struct dispatch_entry {
  int relative_number = -1;
  int bank = -1;
};

/// Reads the two tables of a dispatch source for the bank object name `name`.
std::vector<dispatch_entry> read_dispatch_tables(const std::string& text, const std::string& name);

}  // namespace draw_proof
