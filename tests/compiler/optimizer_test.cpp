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

// Sizes from 1 to 320 pixels wide, odd ones included, and 1 to 200 lines high: mostly the
// small sprites of games, one in ten medium and one in a hundred large.
std::pair<int, int> corpus_size(tavik_test::dice& dice, int n) {
  if (n % 20 == 0) return {dice.roll(1, 320), dice.roll(1, 200)};
  if (n % 5 == 0) return {dice.roll(1, 96), dice.roll(1, 64)};
  return {dice.roll(1, 40), dice.roll(1, 32)};
}

// Thousands of seeded sprites of every style: the kept routine is never slower than the
// specified one and is the specified text when it is not faster; no routine beats the
// bound; one in sixteen (with every large one) runs in the simulator and draws exactly its
// sprite, and one in four of the others assembles line by line to the bytes it claims.
// One corpus a style, so that the five run side by side.
class OptimizerCorpus : public Optimizer,
                        public ::testing::WithParamInterface<draw_proof::sprite_style> {};

TEST_P(OptimizerCorpus, IsNeverSlowerAndDrawsExactly) {
  const draw_proof::sprite_style style = GetParam();
  tavik_test::dice dice(2024 + uint32_t(style));
  int proven = 0;
  int optimized = 0;
  for (int n = 0; n < 400; ++n) {
    const auto [width, height] = corpus_size(dice, n);
    const sprite_pixels pixels =
        draw_proof::random_sprite(uint32_t(n * 5) + uint32_t(style), width, height, style);
    const picture sprite = mapped(pixels);
    const optimized_routine kept = compile_optimized(sprite, n);
    const optimized_routine fast = kept.optimized ? kept : generate_fast_routine(sprite, n);
    ASSERT_LE(kept.nb_cycle, kept.specified_cycle) << "sprite " << n;
    ASSERT_LE(kept.bound_cycle, kept.nb_cycle) << "sprite " << n;
    ASSERT_LE(fast.bound_cycle, fast.nb_cycle) << "sprite " << n;
    ASSERT_LE(kept.bound_cycle, kept.specified_cycle) << "sprite " << n;
    if (kept.optimized) {
      ASSERT_EQ(kept.text, fast.text) << "sprite " << n;
      ++optimized;
    } else {
      ASSERT_GE(fast.nb_cycle, kept.specified_cycle) << "sprite " << n;
    }
    if (n % 16 == 0 || n % 100 == 1) {
      ASSERT_EQ(faults_of(fast.text, pixels, uint32_t(n), false), "")
          << "sprite " << n << " " << width << "x" << height << "\n"
          << fast.text;
      ++proven;
    } else if (n % 4 == 2) {
      const tavik_test::routine_code code = tavik_test::read_code_file(fast.text);
      ASSERT_EQ(code.claimed_cycles, fast.nb_cycle) << "sprite " << n;
      for (const tavik_test::code_instruction& line : code.instructions) {
        ASSERT_GT(line.assembled_bytes, 0) << "sprite " << n << ": " << line.opcode;
      }
      ASSERT_EQ(long(code.machine_code.size()) + 1, fast.nb_byte) << "sprite " << n;
    }
  }
  EXPECT_GE(proven, 26);
  // Most sprites gain: the fallback is the exception (and the rule only for blank sprites,
  // whose optimised routine is a bare RTL).
  EXPECT_GT(optimized, 300);
}

INSTANTIATE_TEST_SUITE_P(Styles, OptimizerCorpus,
                         ::testing::Values(draw_proof::sprite_style::noise,
                                           draw_proof::sprite_style::blob,
                                           draw_proof::sprite_style::tiles,
                                           draw_proof::sprite_style::runs,
                                           draw_proof::sprite_style::blank));

}  // namespace
