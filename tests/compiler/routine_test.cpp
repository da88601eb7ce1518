#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>

#include "compiler/compiler.h"
#include "emitter_fixture.h"
#include "support/routine_runner.h"
#include "support/routine_text.h"

namespace {

using namespace emitter_test;
using tavik_test::routine_text;

class Routine : public emitter_test::fresh_store {};

// The instructions between the entry, with the separator after it, and the exit: the
// routine's own drawing.
strings body_instructions() {
  const strings all = instructions();
  return strings(all.begin() + 11, all.end() - 11);
}

// Assembles the generated routine as BANK does and runs it in the simulator over a noisy
// screen, with the sprite's upper-left corner at screen byte `column` of screen line `line`:
// it must draw exactly the sprite, with every line in the bytes and cycles that it claims.
void expect_draws(const picture& sprite, int column, int line, uint32_t seed) {
  const tavik_test::sprite_pixels pixels = tavik_test::pixels_of(sprite);
  ASSERT_EQ(tavik_test::joined(tavik_test::check_code_lines(emitter_test::code_lines(), pixels,
                                                            column, line, seed)),
            "")
      << code_lines_text();
}

TEST_F(Routine, SpriteWithoutSolidPixelsIsTheBareFrame) {
  struct item {
    picture sprite;
    picture bytes;
    const char* size;
  };
  item items[] = {
      {sprite_of({{B, B, B, B}, {B, B, B, B}}), bytes_of({"..", ".."}), "4x2"},
      {sprite_of({{3}, {4}}), bytes_of({"", ""}), "1x2"},  // narrower than one screen byte
  };
  for (item& it : items) {
    emitter_test::reset_store();
    EXPECT_TRUE(generate_sprite_code(it.bytes, it.sprite, 7));
    EXPECT_EQ(code_lines_text(),
              routine_text("Spr_007", std::string(it.size) + ", 38 bytes, 69 cycles", "", ""));
    expect_draws(it.sprite, 0, 0, 1);
  }
}

TEST_F(Routine, PreloadTakesTheFirstThreePatterns) {
  struct item {
    std::vector<std::pair<uint16_t, int>> patterns;
    strings preload;
    int bytes;
    int cycles;
  };
  const item items[] = {
      {{}, {}, 38, 69},
      {{{0x1234, 4}}, {"LDX #$3412"}, 41, 72},
      {{{0x1234, 4}, {0xABCD, 2}}, {"LDX #$3412", "LDY #$CDAB"}, 44, 75},
      {{{0x1234, 4}, {0xABCD, 2}, {0x00FF, 9}, {0x7777, 1}},
       {"LDX #$FF00", "LDY #$3412", "LDA #$CDAB", "TCD"},
       48,
       80},
  };
  for (const item& it : items) {
    emitter_test::reset_store();
    emitter_test::set_patterns(it.patterns);
    picture sprite = sprite_of({{B, B}});
    picture bytes = bytes_of({"."});
    EXPECT_TRUE(generate_sprite_code(bytes, sprite, 0));
    strings got = instructions();
    strings preload(got.begin() + 10, got.begin() + 10 + it.preload.size());
    EXPECT_EQ(preload, it.preload);
    EXPECT_EQ(got[10 + it.preload.size()], "");  // the "*--" separator
    EXPECT_EQ(emitter_test::totals(), std::make_pair(it.bytes, it.cycles));
  }
  // The comments carry the full counts of the final count.
  auto lines = emitter_test::code_lines();
  EXPECT_EQ(lines[10].comment, "; Pattern #1 : 9");
  EXPECT_EQ(lines[11].comment, "; Pattern #2 : 4");
  EXPECT_EQ(lines[12].comment, "; Pattern #3 : 2");
  EXPECT_EQ(lines[13].comment, "");
}

TEST_F(Routine, EightPixelSpriteGivesTheWholeCodeFile) {
  picture sprite = sprite_of({{1, 2, 3, 4, 1, 2, 3, 4}});
  picture bytes = bytes_of({"RRRR"});
  // The final count of the analysis: $1234 twice, $3412 once.
  emitter_test::set_patterns({{0x1234, 2}, {0x3412, 1}});
  EXPECT_TRUE(generate_sprite_code(bytes, sprite, 12));
  // Line 0 starts with no "; Line 0": the comment went with the SEP that the store encoder
  // dropped.
  EXPECT_EQ(code_lines_text(), tavik_test::eight_by_one_routine("Spr_012"));
  EXPECT_EQ(letters_of(bytes), (strings{"...."}));
  expect_draws(sprite, 20, 10, 2);
}

TEST_F(Routine, JumpOverEmptyLinesIsOneMove) {
  std::vector<std::vector<int>> rows(7, std::vector<int>(20, B));
  for (int x = 12; x < 20; ++x) rows[2][x] = x % 16;
  rows[6][0] = 9;
  rows[6][1] = 10;
  picture sprite = sprite_of(rows);
  picture bytes = bytes_of({"..........", "..........", "......RRRR", "..........", "..........",
                            "..........", "Y........."});
  EXPECT_TRUE(generate_sprite_code(bytes, sprite, 1));
  strings body = body_instructions();
  // Line 2 starts with Red: S goes onto the end of its run (320 + 9), and after the pushes
  // stands on column 5; line 6 is 4 lines further, at column 0: 4 × 160 - 5 = $027B.
  EXPECT_EQ(body, (strings{"TSC", "ADC #$0149", "TCS", "PEA $2301", "PEA $EFCD", "TSC",
                           "ADC #$027B", "TCS", "SEP #$20", "LDA #$9A", "STA $00,S", "REP #$30"}));
  auto lines = emitter_test::code_lines();
  EXPECT_EQ(lines[11].comment, "; Line 2");
  EXPECT_EQ(lines[16].comment, "; Line 6");
  expect_draws(sprite, 0, 3, 3);
}

TEST_F(Routine, LineDrawnFromThePreviousOneEmitsNothing) {
  picture sprite = sprite_of({{1, 2, B, B}, {1, 2, B, B}, {B, B, 3, 3}});
  picture bytes = bytes_of({"Y.", "Y.", ".Y"});
  EXPECT_TRUE(generate_sprite_code(bytes, sprite, 1));
  EXPECT_EQ(body_instructions(),
            (strings{"SEP #$20", "LDA #$12", "STA $00,S", "STA $A0,S", "REP #$30", "TSC",
                     "ADC #$0140", "TCS", "SEP #$20", "LDA #$33", "STA $01,S", "REP #$30"}));
  auto lines = emitter_test::code_lines();
  EXPECT_EQ(lines[11].comment, "; Line 0");
  EXPECT_EQ(lines[16].comment, "; Line 2");  // line 1 had nothing left of its own
  expect_draws(sprite, 0, 0, 4);
}

TEST_F(Routine, LineStartingWithRedGetsSOnItsFirstRun) {
  std::vector<int> second{1, 2, 3, 4, 5, 6, 7, 8, B, B, B, B};
  picture sprite = sprite_of({{B, B, B, B, B, B, B, B, B, B, 5, 6}, second});
  picture bytes = bytes_of({".....Y", "RRRR.."});
  EXPECT_TRUE(generate_sprite_code(bytes, sprite, 1));
  EXPECT_EQ(body_instructions(), (strings{"SEP #$20", "LDA #$56", "STA $05,S", "REP #$30", "TSC",
                                          "ADC #$00A3", "TCS", "PEA $7856", "PEA $3412"}));
  expect_draws(sprite, 0, 0, 5);
}

// A sprite 200 pixels wide: the byte at column 99 of line 1 is out of reach of line 0's
// S + $FF and is drawn once S stands on line 1.
TEST_F(Routine, WideSpriteDrawsFarBytesFromTheirOwnLine) {
  std::vector<std::vector<int>> rows(2, std::vector<int>(200, B));
  rows[0][0] = 1;
  rows[1][0] = 1;
  rows[1][199] = 2;
  picture sprite = sprite_of(rows);
  std::string row0(100, '.');
  std::string row1(100, '.');
  row0[0] = 'B';
  row1[0] = 'B';
  row1[99] = 'B';
  picture bytes = bytes_of({row0, row1});
  EXPECT_TRUE(generate_sprite_code(bytes, sprite, 1));
  EXPECT_EQ(body_instructions(),
            (strings{"SEP #$20", "LDA $00,S", "AND #$0F", "ORA #$10", "STA $00,S", "LDA $A0,S",
                     "AND #$0F", "ORA #$10", "STA $A0,S", "REP #$30", "TSC", "ADC #$00A0", "TCS",
                     "SEP #$20", "LDA $63,S", "AND #$F0", "ORA #$02", "STA $63,S", "REP #$30"}));
  expect_draws(sprite, 0, 0, 6);
}

TEST_F(Routine, NothingLeaksFromOneSpriteToTheNext) {
  auto generate = [](int seed_colour) {
    picture sprite = sprite_of({{seed_colour, 2, 3, 4, 5, 6, 7, 8}});
    picture bytes = bytes_of({"RRRR"});
    emitter_test::set_patterns({{0x1234, 1}});
    EXPECT_TRUE(generate_sprite_code(bytes, sprite, 3));
    return code_lines_text();
  };
  const std::string first = generate(1);
  generate(9);
  EXPECT_EQ(generate(1), first);
}

// The runner must see each fault that a wrong code line can have, as the bank's machine code
// would show it on the screen, in the registers or in the processor's own counts.
TEST_F(Routine, RunnerCatchesWrongLines) {
  using lines_t = std::vector<code_line>;
  auto find = [](lines_t& lines, const std::string& instruction) -> code_line& {
    for (code_line& line : lines) {
      if (line.opcode + " " + line.operand == instruction) return line;
    }
    throw std::invalid_argument("no line " + instruction);
  };
  auto remove = [](lines_t& lines, const std::string& instruction) {
    std::erase_if(lines, [&](const code_line& line) {
      return line.label.empty() && (line.opcode + " " + line.operand) == instruction;
    });
  };
  // Pushed words from X and Y, then single bytes stored with an 8-bit accumulator.
  emitter_test::set_patterns({{0x1234, 2}, {0x3412, 1}});
  const picture pushed = sprite_of({{1, 2, 3, 4, 1, 2, 3, 4}});
  picture pushed_bytes = bytes_of({"RRRR"});
  EXPECT_TRUE(generate_sprite_code(pushed_bytes, pushed, 0));
  const lines_t pushing = emitter_test::code_lines();
  emitter_test::reset_store();
  const picture stored = sprite_of({{1, 2, B, B}, {1, 2, B, B}, {B, B, 3, 3}});
  picture stored_bytes = bytes_of({"Y.", "Y.", ".Y"});
  EXPECT_TRUE(generate_sprite_code(stored_bytes, stored, 1));
  const lines_t storing = emitter_test::code_lines();

  struct mutation {
    const char* what;
    bool on_stored;  // else on the pushed sprite
    std::function<void(lines_t&)> change;
    const char* expected;
  };
  const mutation mutations[] = {
      {"a 16-bit immediate for the 8-bit accumulator", true,
       [&](lines_t& l) { find(l, "LDA #$12").operand = "#$0012"; },
       "'LDA #$0012' assembles to 3 bytes but the processor ran it as 2"},
      {"an 8-bit immediate for the 16-bit accumulator", false,
       [&](lines_t& l) { find(l, "ORA #$0030").operand = "#$30"; },
       "'ORA #$30' assembles to 2 bytes but the processor ran it as 3"},
      {"an 8-bit immediate for the 16-bit index registers", false,
       [&](lines_t& l) {
         find(l, "LDX #$3412").opcode = "LDA";
         find(l, "LDA #$3412").operand = "#$12";
       },
       "'LDA #$12' assembles to 2 bytes but the processor ran it as 3"},
      {"a line claiming too few cycles", false, [&](lines_t& l) { find(l, "PHX ").nb_cycle = 3; },
       "'PHX ' claims 3 cycles, the processor took 4"},
      {"a line claiming too many bytes", false, [&](lines_t& l) { find(l, "TSC ").nb_byte = 2; },
       "'TSC ' claims 2 bytes and assembles to 1"},
      {"the carry set before a stack move", false,
       [&](lines_t& l) {
         auto at = std::find_if(l.begin(), l.end(),
                                [](const code_line& line) { return line.opcode == "ADC"; });
         l.insert(at, code_line{"", "SEP", "#$01", "", 2, 3});
       },
       "'ADC #$0003' runs with the carry set"},
      {"the screen never mapped", false, [&](lines_t& l) { remove(l, "ORA #$0030"); },
       "changed from"},
      {"a wrong word", false, [&](lines_t& l) { find(l, "LDX #$3412").operand = "#$3413"; },
       "sprite line 0, pixels 0 and 1"},
      {"no REP after the single bytes", true, [&](lines_t& l) { remove(l, "REP #$30"); },
       "the processor ran it as"},
      {"no CLI", false, [&](lines_t& l) { remove(l, "CLI "); },
       "the interrupt flag is not restored"},
      // The RTL then takes its return address from the wrong place on the stack.
      {"no PLD", false, [&](lines_t& l) { remove(l, "PLD "); }, "after code line 23"},
      {"an unknown line", false, [&](lines_t& l) { find(l, "TCS ").opcode = "TCX"; },
       "'TCX ' does not assemble"},
      // Stack-relative offsets are one byte: a wider one is no instruction BANK knows.
      {"an offset past $FF", true, [&](lines_t& l) { find(l, "STA $A0,S").operand = "$1A0,S"; },
       "'STA $1A0,S' does not assemble"},
      {"pushes with 8-bit index registers", false,
       [&](lines_t& l) {
         auto first = std::find_if(l.begin(), l.end(),
                                   [](const code_line& line) { return line.opcode == "PHX"; });
         first = l.insert(first, code_line{"", "SEP", "#$10", "", 2, 3});
         l.insert(first + 3, code_line{"", "REP", "#$10", "", 2, 3});
       },
       "'PHX ' claims 4 cycles, the processor took 3"},
  };
  for (const mutation& m : mutations) {
    lines_t lines = m.on_stored ? storing : pushing;
    m.change(lines);
    const tavik_test::sprite_pixels pixels = tavik_test::pixels_of(m.on_stored ? stored : pushed);
    // The line assembler says what it cannot assemble, as BANK does; that is not this test's.
    ::testing::internal::CaptureStdout();
    const std::string faults =
        tavik_test::joined(tavik_test::check_code_lines(lines, pixels, 30, 40, 9));
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(faults.find(m.expected), std::string::npos) << m.what << ":\n" << faults;
  }
}

TEST(ClassifyLine, Results) {
  struct item {
    const char* line;
    int result;
    int first_run_end;  // -1: left unchanged
  };
  const item items[] = {
      {"", 0, -1},       {"....", 0, -1},   {"RRRR", 2, 3},     {"..RRRR..RRRR", 2, 5},
      {"Y.RRRR", 1, 5},  {"..OO..", 3, -1}, {"PPRRRRRR", 1, 7}, {"B...", 3, -1},
      {"..RRRRB", 2, 5},
  };
  for (const item& it : items) {
    picture bytes = bytes_of({it.line});
    int first_run_end = -1;
    EXPECT_EQ(static_cast<int>(classify_line(bytes, 0, first_run_end)), it.result) << it.line;
    EXPECT_EQ(first_run_end, it.first_run_end) << it.line;
  }
}

// Random sprites of every width the screen holds, every class mixed, placed anywhere on the
// screen: the routine draws exactly the sprite's solid pixels and nothing else.
TEST_F(Routine, RandomSpritesDrawExactly) {
  std::mt19937 random(20240611);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // A few colours, so that words repeat and the registers and the accumulator get used.
  auto colour = [&]() { return pick(0, 5) == 0 ? pick(0, 15) : std::array{0, 1, 15}[pick(0, 2)]; };
  for (int trial = 0; trial < 300; ++trial) {
    emitter_test::reset_store();
    const int width = trial < 20 ? pick(96, 160) : pick(1, 40);
    const int height = trial < 5 ? 200 : pick(1, 12);
    std::vector<std::vector<int>> rows(height, std::vector<int>(2 * width, B));
    std::vector<std::string> classes(height, std::string(width, '.'));
    for (int y = 0; y < height; ++y) {
      for (int c = 0; c < width;) {
        const int room = width - c;
        const int kind = pick(0, 9);
        int* pixel = &rows[y][2 * c];
        if (kind <= 2) {
          ++c;
        } else if (kind == 3) {
          classes[y][c] = 'Y';
          pixel[0] = colour();
          pixel[1] = colour();
          ++c;
        } else if (kind == 4) {
          classes[y][c] = 'B';
          pixel[pick(0, 1)] = colour();
          ++c;
        } else if (kind == 5 && room >= 2) {
          classes[y].replace(c, 2, "OO");
          for (int i = 0; i < 4; ++i) pixel[i] = colour();
          c += 2;
        } else if (kind == 6 && room >= 2) {
          classes[y].replace(c, 2, "PP");
          const int hole = pick(0, 3);
          for (int i = 0; i < 4; ++i) pixel[i] = i == hole || pick(0, 2) == 0 ? B : colour();
          c += 2;
        } else if (kind >= 7 && room >= 4) {
          const int length = 2 * pick(2, std::min(room, 16) / 2);
          classes[y].replace(c, length, std::string(length, 'R'));
          for (int i = 0; i < 2 * length; ++i) pixel[i] = colour();
          c += length;
        } else {
          ++c;
        }
      }
    }
    picture sprite = sprite_of(rows);
    picture bytes = bytes_of(classes);
    // The final count of the analysis: every word of two adjacent solid pair bytes.
    store(STORE_FREE_PATTERN);
    for (int y = 0; y < height; ++y) {
      for (int c = 0; c + 1 < width; ++c) {
        auto solid_pair = [](char k) { return k == 'R' || k == 'O'; };
        if (!solid_pair(classes[y][c]) || !solid_pair(classes[y][c + 1])) continue;
        const int* p = &rows[y][2 * c];
        uint16_t word = static_cast<uint16_t>((p[0] << 12) | (p[1] << 8) | (p[2] << 4) | p[3]);
        store(STORE_ADD_PATTERN, &word);
      }
    }
    store(STORE_SORT_PATTERN);
    EXPECT_TRUE(generate_sprite_code(bytes, sprite, trial));
    for (const std::string& row : letters_of(bytes)) ASSERT_EQ(row, std::string(width, '.'));
    for (const std::string& line : instructions()) {
      // Every operand is one of the forms the bank assembler reads.
      ASSERT_LE(line.size(), 16u) << line;
    }
    const int row = pick(0, 200 - height);
    const int column = pick(0, 160 - width);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(width) + "x" +
                 std::to_string(height));
    expect_draws(sprite, column, row, static_cast<uint32_t>(trial));
    if (HasFatalFailure()) return;
  }
}

}  // namespace

namespace {

// The whole compiler on random sprites: the analysis classifies, the generator emits, and the
// simulator draws exactly the solid pixels, for every width up to the screen's.
TEST_F(Routine, AnalysedSpritesDrawExactly) {
  std::mt19937 random(777);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int trial = 0; trial < 200; ++trial) {
    emitter_test::reset_store();
    const int width = trial < 30 ? pick(190, 320) : pick(1, 64);
    const int height = trial < 3 ? 200 : pick(1, 16);
    const int solid_share = pick(10, 95);
    const int colours = pick(1, 16);
    std::vector<std::vector<int>> rows(height, std::vector<int>(width, B));
    for (auto& row : rows) {
      for (int& pixel : row) {
        if (pick(0, 99) < solid_share) pixel = pick(0, colours - 1);
      }
    }
    picture sprite = sprite_of(rows);
    outcome<picture> bytes = build_byte_picture(sprite, "sprite_001.gif", 0);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(generate_sprite_code(*bytes, sprite, 1));
    SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(width) + "x" +
                 std::to_string(height));
    for (uint8_t value : bytes->data) ASSERT_EQ(value, BYTE_BACKGROUND);
    const int row = pick(0, 200 - height);
    const int column = pick(0, 160 - width / 2);
    expect_draws(sprite, column, row, static_cast<uint32_t>(trial));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
