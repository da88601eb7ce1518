// The optimising generator proven sprite by sprite: every routine it writes
// runs in the simulator over a random screen at several places, and must draw
// exactly the sprite, leave everything else as it was, restore the registers
// and the state register, and take the cycles its code file claims.
#include "compiler/optimizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/store.h"
#include "compiler/compiler.h"
#include "support/draw_harness.h"
#include "support/routine_runner.h"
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

// Every fault of the routine at the proof places and the two other corners (the last line's
// start, the first line's end), or "".
std::string faults_of(const std::string& text, const sprite_pixels& pixels, uint32_t seed,
                      bool every_place = true) {
  std::vector<std::pair<int, int>> places = tavik_test::proof_places(pixels, seed);
  places.push_back({0, places[1].second});
  places.push_back({places[1].first, 0});
  if (!every_place) places = {places[seed % places.size()]};
  std::string faults;
  for (auto [column, line] : places) {
    faults += tavik_test::joined(tavik_test::check_code_text(text, pixels, column, line, seed));
  }
  return faults;
}

// The options given with CODE's routine made for every sprite, for its figures.
optimizer_options with_code_routine(optimizer_options options = {}) {
  options.always_code_routine = true;
  return options;
}

// The routine that -O keeps for the sprite; a failure of CODE's generator fails the test.
optimized_routine kept_routine(const picture& sprite, int number,
                               const optimizer_options& options = {}) {
  outcome<optimized_routine> kept = compile_optimized(sprite, number, options);
  EXPECT_TRUE(kept) << (kept ? "" : kept.error());
  return kept ? std::move(*kept) : optimized_routine{};
}

sprite_pixels grid(const std::vector<std::string>& rows) {
  const picture sprite = tavik_test::grid_sprite(rows);
  return {sprite.width, sprite.height, sprite.data};
}

// Small sprites of the shapes that matter, each with its routine held to a fingerprint of
// its text, its totals and its lower bound, so that any changed byte fails here.
struct hand_case {
  const char* name;
  std::vector<std::string> rows;
  uint64_t fingerprint;
  long cycles;
  long bytes;
  long bound;
  long tight_bound;
};

const std::vector<hand_case>& hand_cases() {
  static const std::vector<hand_case> cases = {
      {"eight by one", {"1234 1234"}, 0x6D456EC13C26767DULL, 27, 15, 24, 24},
      {"blank", {"....", "...."}, 0xA4C759227FD8F3EBULL, 8, 2, 8, 8},
      {"narrower than a byte", {"3", "4"}, 0x663A398DA01A241CULL, 8, 2, 8, 8},
      {"one half byte", {".5"}, 0xE335B5E1A3B9E9A0ULL, 30, 19, 26, 26},
      {"colour 0 and colour 15 halves", {"0. .F F. .0"}, 0xBD6A0491BCE8C5BBULL, 48, 32, 48, 48},
      {"outlined character",
       {"..111111..", ".12222221.", "1233333321", "1234444321", ".12333321.", "..111111.."},
       0x9A90BBB4E0C8882EULL,
       171,
       130,
       142,
       144},
      {"odd runs", {"12345 67.", "3.456 7.8", "11111 111"}, 0x041BC324B7508ED0ULL, 90, 64, 82, 82},
      // Two bytes of lines 2 and 3 drawn after one switch to 8 bits, cheaper than words over them.
      {"outlined body",
       {"..11111111111111111111111..", ".18888888888858848888881...", "1333333333833333333333331..",
        "14444244444484744444447441.", "111111111111111111111111111"},
       0x7B7AA42E5FCDCC49ULL,
       271,
       150,
       205,
       223},
      {"solid tile",
       {"1111 2222 1111 2222", "2222 1111 2222 1111", "1111 2222 1111 2222"},
       0xA992F1BF76C8C845ULL,
       90,
       58,
       84,
       84},
  };
  return cases;
}

TEST_F(Optimizer, HandSpritesDrawExactlyAndKeepTheirCode) {
  uint32_t seed = 1;
  for (const hand_case& item : hand_cases()) {
    const sprite_pixels pixels = grid(item.rows);
    const optimized_routine routine = generate_fast_routine(mapped(pixels), 5);
    EXPECT_EQ(faults_of(routine.text, pixels, seed++), "") << item.name << "\n" << routine.text;
    EXPECT_EQ(fnv1a_hash(routine.text), item.fingerprint) << item.name << "\n" << routine.text;
    EXPECT_EQ(routine.nb_cycle, item.cycles) << item.name;
    EXPECT_EQ(routine.nb_byte, item.bytes) << item.name;
    EXPECT_EQ(routine.bound_cycle, item.bound) << item.name;
    EXPECT_EQ(routine_cycle_bound(mapped(pixels)), item.bound) << item.name;
    EXPECT_EQ(routine.tight_bound_cycle, item.tight_bound) << item.name;
    EXPECT_EQ(routine_tight_cycle_bound(mapped(pixels)), item.tight_bound) << item.name;
  }
}

// The edges of the sizes CODE takes: a whole screen line wide (stores then reach only part of
// the next line, and pushes run the width of the screen), odd widths, one pixel wide (nothing
// to draw), the screen's height, and solid lines beside noisy ones.
TEST_F(Optimizer, EdgeSizesDrawExactly) {
  using draw_proof::sprite_style;
  struct item {
    int width;
    int height;
    sprite_style style;
  };
  const item items[] = {{320, 1, sprite_style::tiles}, {320, 3, sprite_style::noise},
                        {319, 2, sprite_style::runs},  {193, 4, sprite_style::blob},
                        {2, 200, sprite_style::noise}, {1, 200, sprite_style::noise},
                        {3, 200, sprite_style::tiles}, {318, 2, sprite_style::blank}};
  uint32_t seed = 40;
  for (const item& it : items) {
    const sprite_pixels pixels = draw_proof::random_sprite(seed, it.width, it.height, it.style);
    const optimized_routine routine = generate_fast_routine(mapped(pixels), 3);
    EXPECT_EQ(faults_of(routine.text, pixels, seed++), "") << it.width << "x" << it.height << "\n"
                                                           << routine.text;
    EXPECT_LE(routine.bound_cycle, routine.nb_cycle);
    const optimized_routine kept = kept_routine(mapped(pixels), 3, with_code_routine());
    EXPECT_LE(kept.nb_cycle, kept.code_routine_cycle);
    // Made without CODE's routine where it could not win, -O keeps the same text.
    EXPECT_EQ(kept_routine(mapped(pixels), 3).text, kept.text) << it.width << "x" << it.height;
  }
}

// The 8 × 1 sprite 1, 2, 3, 4, 1, 2, 3, 4 that CODE's routine draws in 90 cycles: through S,
// no register preloaded for two pushes, D left alone, the state register set before S is
// placed on the run's end by the entry;
// of long indexed stores, X taking the screen address, one load for both words, S, the state
// register and interrupts left alone (CLI only keeps the promise that they are on on return).
TEST_F(Optimizer, EightByOneRoutineReadsAsWritten) {
  const optimized_routine fast = kept_routine(mapped(grid({"1234 1234"})), 0);
  EXPECT_TRUE(fast.optimized);
  EXPECT_TRUE(fast.long_indexed);
  EXPECT_EQ(fast.text,
            "Spr_000\tCLC\t\t; 8x1, 15 bytes, 27 cycles\n"
            "\tTYX\t\t; X = Sprite Target Screen Address (upper left corner)\n"
            "*--\t\t\n"
            "\tLDA\t#$3412\t; Line 0\n"
            "\tSTAL\t$010000,X\n"
            "\tSTAL\t$010002,X\n"
            "*--\t\t\n"
            "\tCLI\t\t; Enable Interrupts\n"
            "\tRTL\t\n"
            "\t\t\n"
            "*-------------------------------\t\t\n");
  optimizer_options through_stack;
  through_stack.long_indexed = false;
  const optimized_routine routine =
      kept_routine(mapped(grid({"1234 1234"})), 0, with_code_routine(through_stack));
  EXPECT_TRUE(routine.optimized);
  EXPECT_FALSE(routine.long_indexed);
  EXPECT_EQ(routine.code_routine_cycle, 90);
  // CODE's routine takes at least its frame's 69 cycles and two pushes of a register: under 77
  // cycles, -O does not make it.
  EXPECT_EQ(code_routine_cycle_floor(mapped(grid({"1234 1234"}))), 69 + 2 * 4);
  const optimized_routine lean = kept_routine(mapped(grid({"1234 1234"})), 0, through_stack);
  EXPECT_EQ(lean.code_routine_cycle, 0);
  EXPECT_EQ(lean.text, routine.text);
  EXPECT_EQ(routine.text,
            "Spr_000\tCLC\t\t; 8x1, 39 bytes, 63 cycles\n"
            "\tSEI\t\t; Disable Interrupts\n"
            "\tTSX\t\t; Backup Stack in X\n"
            "*--\t\t\n"
            "\tLDAL\t$E1C068\t; Direct Page and Stack in Bank 01/\n"
            "\tORA\t#$0030\n"
            "\tSTAL\t$E1C068\n"
            "\tTYA\t\t; Y = Sprite Target Screen Address (upper left corner)\n"
            "\tADC\t#$0003\n"
            "\tTCS\t\t; New Stack address\n"
            "\tPEA\t$3412\t; Line 0\n"
            "\tPEA\t$3412\n"
            "*--\t\t\n"
            "\tLDAL\t$E1C068\t; Direct Page and Stack in Bank 00/\n"
            "\tAND\t#$FFCF\n"
            "\tSTAL\t$E1C068\n"
            "\tTXS\t\t; Restore Stack\n"
            "\tCLI\t\t; Enable Interrupts\n"
            "\tRTL\t\n"
            "\t\t\n"
            "*-------------------------------\t\t\n");
}

// The bound by hand: the smaller of two floors. Through S: the frame's 48 cycles (the state
// register cleared with an 8-bit accumulator, whose REP enables interrupts), or 8 with nothing
// to draw, and per byte or pair the cheapest form: 4 a solid pair, 3 a solid byte, a
// masked byte 7 and 2 a logic operation it needs (none for colour 15 without AND, none for
// colour 0 without ORA: one at least), a masked word 9 and 3 an operation (PLA, the logic, PHA). Of
// long indexed stores: 12 (CLC, TYX, CLI, RTL), 6 a solid pair, 5 a solid byte, a masked byte 10
// and 2 an operation, a masked word 12 and 3 an operation.
TEST_F(Optimizer, LowerBoundPricesEachByteAtItsCheapest) {
  struct item {
    std::vector<std::string> rows;
    long through_stack;
    long long_indexed;
  };
  const item items[] = {
      {{"...."}, 8, 8},
      {{"12"}, 48 + 3, 12 + 5},
      {{"1234"}, 48 + 4, 12 + 6},
      {{"12 34 5"}, 48 + 4, 12 + 6},  // the odd last pixel is never drawn
      {{"123456"}, 48 + 4 + 3, 12 + 6 + 5},
      {{".5"}, 48 + 7 + 4, 12 + 10 + 4},
      {{"F."}, 48 + 7 + 2, 12 + 10 + 2},
      {{"0."}, 48 + 7 + 2, 12 + 10 + 2},
      {{".5 6."}, 48 + 9 + 6, 12 + 12 + 6},  // one masked word beats two masked bytes
      {{".F F."}, 48 + 9 + 3, 12 + 12 + 3},
      {{"12", "34"}, 48 + 3 + 3, 12 + 5 + 5},
      // 24 solid pairs: the floor through S is the lower one.
      {{std::string(96, '1')}, 48 + 24 * 4, 12 + 24 * 6},
  };
  for (const item& it : items) {
    EXPECT_EQ(routine_cycle_bound(mapped(grid(it.rows))),
              std::min(it.through_stack, it.long_indexed))
        << it.rows[0];
  }
}

// The tight bound adds, through S, 5 cycles a placement of S past the first and a cycle a word
// no other pair holds: two lines of 24 pairs, 320 bytes apart, one pair a lone word, need two
// placements (windows of 257 bytes and the 48-byte run).
TEST_F(Optimizer, TightBoundCountsPlacementsAndLoneWords) {
  std::vector<std::string> rows = {std::string(96, '1'), std::string(96, '.'),
                                   std::string(96, '1')};
  rows[2].replace(0, 4, "5678");
  const picture sprite = mapped(grid(rows));
  const long bound = routine_cycle_bound(sprite);
  EXPECT_EQ(bound, 48 + 48 * 4);
  EXPECT_EQ(routine_tight_cycle_bound(sprite), bound + 5 + 1);
  const optimized_routine routine = generate_fast_routine(sprite, 1);
  EXPECT_LE(routine.tight_bound_cycle, routine.nb_cycle);
}

// Each idea switched off on its own still gives proven routines, and the kept routine is
// never slower than CODE's.
TEST_F(Optimizer, EveryIdeaSwitchedOffStillDrawsExactly) {
  const std::vector<void (*)(optimizer_options&)> switches = {
      [](optimizer_options& o) { o.choose_registers = false; },
      [](optimizer_options& o) { o.reload_registers = false; },
      [](optimizer_options& o) { o.search_plans = true; },
      [](optimizer_options& o) { o.masked_words = false; },
      [](optimizer_options& o) { o.push_station_words = false; },
      [](optimizer_options& o) { o.group_byte_work = false; },
      [](optimizer_options& o) { o.byte_state_register = false; },
      [](optimizer_options& o) { o.lean_frame = false; },
      [](optimizer_options& o) { o.long_indexed = false; },
      [](optimizer_options& o) { o.stack_in_accumulator = false; },
      [](optimizer_options& o) { o.byte_push = false; },
  };
  tavik_test::dice dice(77);
  for (size_t k = 0; k < switches.size(); ++k) {
    optimizer_options options;
    switches[k](options);
    for (int n = 0; n < 12; ++n) {
      const sprite_pixels pixels =
          draw_proof::random_sprite(uint32_t(100 * k + n), dice.roll(1, 48), dice.roll(1, 24),
                                    draw_proof::sprite_style(n % 4));
      const optimized_routine routine = generate_fast_routine(mapped(pixels), n, options);
      ASSERT_EQ(faults_of(routine.text, pixels, uint32_t(n), false), "")
          << "switch " << k << ", sprite " << n << "\n"
          << routine.text;
      const optimized_routine kept = kept_routine(mapped(pixels), n, with_code_routine(options));
      EXPECT_LE(kept.nb_cycle, kept.code_routine_cycle);
    }
  }
}

// The code file of CODE's routine, as CODE writes it.
std::string code_routine_text(const picture& sprite, int number) {
  outcome<picture> bytes = build_byte_picture(sprite, "", 0);
  EXPECT_TRUE(generate_sprite_code(*bytes, sprite, number));
  return code_lines_text();
}

// Sizes from 1 to 320 pixels wide, odd ones included, and 1 to 200 lines high: mostly the
// small sprites of games, one in ten medium and one in a hundred large.
std::pair<int, int> corpus_size(tavik_test::dice& dice, int n) {
  if (n % 20 == 0) return {dice.roll(1, 320), dice.roll(1, 200)};
  if (n % 5 == 0) return {dice.roll(1, 96), dice.roll(1, 64)};
  return {dice.roll(1, 40), dice.roll(1, 32)};
}

// Thousands of seeded sprites of every style: the kept routine is never slower than CODE's
// and is CODE's text when it is not faster; no routine beats the
// bound, nor CODE's its floor; every one runs in the simulator and draws exactly its sprite in the
// cycles it claims, at one of its places on the screen, and one in eight at every place. One corpus
// a style, so that the five run side by side.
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
    const optimized_routine kept = kept_routine(sprite, n, with_code_routine());
    const optimized_routine fast = kept.optimized ? kept : generate_fast_routine(sprite, n);
    // CODE's routine is never under its floor, and -O without it keeps the same routine.
    ASSERT_LE(code_routine_cycle_floor(sprite), kept.code_routine_cycle) << "sprite " << n;
    const optimized_routine lean = kept_routine(sprite, n);
    ASSERT_EQ(lean.text, kept.text) << "sprite " << n;
    if (lean.code_routine_cycle == 0) {
      ASSERT_TRUE(kept.optimized) << "sprite " << n;
      ASSERT_LT(kept.nb_cycle, code_routine_cycle_floor(sprite)) << "sprite " << n;
    } else {
      ASSERT_EQ(lean.code_routine_cycle, kept.code_routine_cycle) << "sprite " << n;
    }
    ASSERT_LE(kept.nb_cycle, kept.code_routine_cycle) << "sprite " << n;
    ASSERT_LE(kept.bound_cycle, kept.nb_cycle) << "sprite " << n;
    ASSERT_LE(fast.bound_cycle, fast.nb_cycle) << "sprite " << n;
    ASSERT_LE(kept.bound_cycle, kept.code_routine_cycle) << "sprite " << n;
    ASSERT_LE(kept.bound_cycle, kept.tight_bound_cycle) << "sprite " << n;
    ASSERT_LE(kept.tight_bound_cycle, kept.nb_cycle) << "sprite " << n;
    ASSERT_LE(fast.tight_bound_cycle, fast.nb_cycle) << "sprite " << n;
    if (kept.optimized) {
      ++optimized;
    } else {
      ASSERT_GE(fast.nb_cycle, kept.code_routine_cycle) << "sprite " << n;
      ASSERT_EQ(kept.text, code_routine_text(sprite, n)) << "sprite " << n;
    }
    ASSERT_EQ(faults_of(fast.text, pixels, uint32_t(n), n % 8 == 0), "")
        << "sprite " << n << " " << width << "x" << height << "\n"
        << fast.text;
    ++proven;
  }
  EXPECT_EQ(proven, 400);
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
