// A sprite of any bytes through the optimising generator, with its ideas switched on and off
// by the input: the routine -O keeps is never slower than CODE's when CODE's is made, never
// under the bounds, and, packed into a bank and run in the 65C816 simulator at a place the
// input chooses, draws every pixel of the sprite, touches nothing else and takes the cycles
// its code claims.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The routine runner of the tests, built into this target as it stands.
#include "../tests/support/routine_runner.cpp"
#include "base/store.h"
#include "compiler/compiler.h"

namespace {

// Small sprites keep each run short; the tests' corpus covers the large ones.
constexpr int MAX_WIDTH = 40;
constexpr int MAX_HEIGHT = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = 1 + data[0] % MAX_WIDTH;
  const int height = 1 + data[1] % MAX_HEIGHT;
  const uint8_t switches = data[2];
  // A byte under 64 is the background, any other one of the 16 colours: sprites with holes,
  // runs and single pixels alike. Past the input the sprite is background.
  tavik_test::sprite_pixels pixels{width, height, {}};
  for (size_t at = 0; at < size_t(width) * size_t(height); ++at) {
    const uint8_t byte = 3 + at < size ? data[3 + at] : 0;
    pixels.pixels.push_back(byte < 64 ? 255 : uint8_t(byte % 16));
  }
  picture sprite;
  sprite.width = width;
  sprite.height = height;
  sprite.nb_color = 16;
  sprite.data = pixels.pixels;

  optimizer_options options;
  options.choose_registers = (switches & 0x01) == 0;
  options.reload_registers = (switches & 0x02) == 0;
  options.push_station_words = (switches & 0x04) == 0;
  options.masked_words = (switches & 0x08) == 0;
  options.long_indexed = (switches & 0x10) == 0;
  options.always_code_routine = (switches & 0x20) != 0;

  store(STORE_INIT);
  const outcome<optimized_routine> kept = compile_optimized(sprite, 0, options);
  if (!kept) std::abort();
  if (kept->nb_cycle < routine_cycle_bound(sprite)) std::abort();
  if (kept->nb_cycle < routine_tight_cycle_bound(sprite)) std::abort();
  if (options.always_code_routine) {
    if (kept->nb_cycle > kept->code_routine_cycle) std::abort();
    if (kept->code_routine_cycle < code_routine_cycle_floor(sprite)) std::abort();
  }
  const auto places = tavik_test::proof_places(pixels, uint32_t(size));
  const auto [column, line] = places[size % places.size()];
  if (!tavik_test::check_code_text(kept->text, pixels, column, line, uint32_t(size)).empty()) {
    std::abort();
  }
  store(STORE_FREE);
  return 0;
}
