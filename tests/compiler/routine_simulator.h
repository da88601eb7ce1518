#pragma once
// A small 65C816 model that runs a generated routine from its code lines, so
// that tests can compare what the routine draws with the sprite pixel by pixel
// and check every line's size and cycles against the processor's own rules.

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/code_line.h"
#include "picture/picture.h"

namespace emitter_test {

/// Bank 0 as the routine sees it once the state register sends its reads and writes to the
/// shadowed screen: 64 KB, the screen at $2000.
using memory_bank = std::vector<uint8_t>;

/// What running a routine gave: the first fault (empty when none), the memory afterwards, and
/// the sizes and cycles of the executed lines as the processor counts them.
struct simulation {
  std::string fault;
  memory_bank memory;
  int bytes = 0;
  int cycles = 0;
  int executed_lines = 0;
};

/// Runs the lines like the bank's machine code: labelled lines give no code, execution starts
/// with a clear carry, a 16-bit accumulator and index registers, Y = `screen_address`, and
/// stops at RTL. Any line whose recorded size or cycles differ from the processor's, an
/// operand whose width differs from the register's, a set carry before ADC, or registers not
/// restored at the end is a fault.
simulation run_routine(const std::vector<code_line>& lines, memory_bank memory,
                       uint16_t screen_address);

/// The memory with the sprite's solid pixels drawn at `screen_address` (160 bytes a line,
/// left pixel in the high nibble); its last odd pixel column is not drawn.
memory_bank draw_sprite(memory_bank memory, const picture& sprite, uint16_t screen_address);

/// A bank filled with a repeatable pseudo-random pattern, so that untouched bytes show.
memory_bank noise_bank(uint32_t seed);

}  // namespace emitter_test
