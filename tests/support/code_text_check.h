#pragma once
// A code file's text run in the simulator as BANK would pack it: alone in one
// bank, cut into parts between instructions when it passes the bank, and
// checked by the shared routine runner at a given screen place.

#include <string>
#include <vector>

#include "bank/bank.h"
#include "support/routine_runner.h"

namespace tavik_test {

/// The screen places a sprite is proven at: the two far corners and one chosen by `seed`.
inline std::vector<std::pair<int, int>> proof_places(const sprite_pixels& sprite, uint32_t seed) {
  const int last_column = 160 - (sprite.width + 1) / 2;
  const int last_line = 200 - sprite.height;
  return {{0, 0},
          {last_column, last_line},
          {int(seed % uint32_t(last_column + 1)), int((seed / 7) % uint32_t(last_line + 1))}};
}

/// Runs the routine of a code file's text over a random screen with the sprite's corner at
/// screen byte `column` of line `line`; one message for every fault found.
inline std::vector<std::string> check_code_text(const std::string& text,
                                                const sprite_pixels& sprite, int column, int line,
                                                uint32_t seed) {
  routine_under_test routine{"routine", &sprite, 0, 0, read_code_file(text), {}};
  const size_t room = size_t(BANK_SIZE - BANK_HEADER_SIZE - 2 - 1);
  std::vector<std::vector<uint8_t>> parts(1);
  auto byte = routine.code.machine_code.begin();
  for (const code_instruction& instruction : routine.code.instructions) {
    if (parts.back().size() + size_t(instruction.assembled_bytes) > room) parts.emplace_back();
    parts.back().insert(parts.back().end(), byte, byte + instruction.assembled_bytes);
    byte += instruction.assembled_bytes;
  }
  routine.later_parts.assign(parts.begin() + 1, parts.end());
  return check_routine({bank_image({parts[0]})}, routine, column, line, seed);
}

}  // namespace tavik_test
