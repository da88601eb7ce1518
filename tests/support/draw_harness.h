#pragma once
// The drawing proof's own pieces: random sprites of every shape the compiler
// meets, and the dispatch source read back; the routines themselves are run
// by the shared routine runner.

#include <cstdint>
#include <string>
#include <vector>

#include "support/routine_runner.h"

namespace draw_proof {

using tavik_test::sprite_pixels;

/// How `random_sprite` draws its shapes.
enum class sprite_style { noise, blob, tiles, runs, blank };

/// A random sprite of the given size and style, using between 1 and 16 colour numbers.
sprite_pixels random_sprite(uint32_t seed, int width, int height, sprite_style style);

/// The relative number and bank of each sprite, in sprite order, read from a dispatch source.
struct dispatch_entry {
  int relative_number = -1;
  int bank = -1;
};

/// Reads the two tables of a dispatch source for the bank object name `name`.
std::vector<dispatch_entry> read_dispatch_tables(const std::string& text, const std::string& name);

}  // namespace draw_proof
