// The optimising generator proven sprite by sprite: every routine it writes
// runs in the simulator over a random screen at several places, and must draw
// exactly the sprite, leave everything else as it was, restore the registers
// and the state register, and take the cycles its code file claims.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/optimizer.h"
#include "front/store.h"
#include "support/code_text_check.h"
#include "support/draw_harness.h"
#include "support/sprite_grid.h"

namespace {

using tavik_test::sprite_pixels;

class Optimizer : public ::testing::Test {
 protected:
  void SetUp() override { store(STORE_INIT); }
  void TearDown() override { store(STORE_FREE); }
};

picture mapped(const sprite_pixels& pixels) {
  picture sprite;
  sprite.width = pixels.width;
  sprite.height = pixels.height;
  sprite.nb_color = 16;
  sprite.data = pixels.pixels;
  return sprite;
}

// Every fault of the routine at the proof places, or "".
std::string faults_of(const std::string& text, const sprite_pixels& pixels, uint32_t seed,
                      bool every_place = true) {
  std::vector<std::pair<int, int>> places = tavik_test::proof_places(pixels, seed);
  if (!every_place) places = {places[seed % places.size()]};
  std::string faults;
  for (auto [column, line] : places) {
    faults += tavik_test::joined(tavik_test::check_code_text(text, pixels, column, line, seed));
  }
  return faults;
}

// The 64-bit FNV-1a hash of a text: a fingerprint that any changed byte changes.
[[maybe_unused]] uint64_t fingerprint(const std::string& text) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
  return hash;
}

sprite_pixels grid(const std::vector<std::string>& rows) {
  const picture sprite = tavik_test::grid_sprite(rows);
  return {sprite.width, sprite.height, sprite.data};
}

struct hand_case {
  const char* name;
  std::vector<std::string> rows;
};

const std::vector<hand_case>& hand_cases() {
  static const std::vector<hand_case> cases = {
      {"eight by one", {"1234 1234"}},
      {"blank", {"....", "...."}},
      {"narrower than a byte", {"3", "4"}},
      {"one half byte", {".5"}},
      {"colour 0 and colour 15 halves", {"0. .F F. .0"}},
      {"outlined character",
       {"..111111..", ".12222221.", "1233333321", "1234444321", ".12333321.", "..111111.."}},
      {"odd runs", {"12345 67.", "3.456 7.8", "11111 111"}},
      {"solid tile", {"1111 2222 1111 2222", "2222 1111 2222 1111", "1111 2222 1111 2222"}},
  };
  return cases;
}

TEST_F(Optimizer, HandSpritesDrawExactly) {
  uint32_t seed = 1;
  for (const hand_case& item : hand_cases()) {
    const sprite_pixels pixels = grid(item.rows);
    const optimized_routine routine = generate_fast_routine(mapped(pixels), 5);
    EXPECT_EQ(faults_of(routine.text, pixels, seed++), "") << item.name << "\n" << routine.text;
  }
}

TEST_F(Optimizer, SeededCorpusDrawsExactly) {
  using draw_proof::sprite_style;
  const sprite_style styles[] = {sprite_style::noise, sprite_style::blob, sprite_style::tiles,
                                 sprite_style::runs, sprite_style::blank};
  tavik_test::dice dice(2024);
  for (int n = 0; n < 300; ++n) {
    const int width = n % 10 == 0 ? dice.roll(1, 320) : dice.roll(1, 40);
    const int height = n % 10 == 0 ? dice.roll(1, 200) : dice.roll(1, 24);
    const sprite_style style = styles[n % 5];
    const sprite_pixels pixels = draw_proof::random_sprite(uint32_t(n), width, height, style);
    const optimized_routine routine = generate_fast_routine(mapped(pixels), n);
    ASSERT_EQ(faults_of(routine.text, pixels, uint32_t(n), false), "")
        << "sprite " << n << " " << width << "x" << height << "\n"
        << routine.text;
  }
}

}  // namespace
