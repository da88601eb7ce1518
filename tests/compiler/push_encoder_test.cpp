/*
 * Feeds the push encoder sprites of one line and compares the exact instructions, the column where
 * S ends and, in some tests, the letters left in the byte picture. A letter stands for one screen
 * byte, so a pixel word covers two columns. Pushing moves S down, so the expected words start at
 * the right end of a run, with their bytes swapped: pixels 1234 are pushed as $3412.
 */
#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "emitter_fixture.h"

namespace {

using namespace emitter_test;

// A pixel row from pixel words, left to right, each word four pixels.
std::vector<int> row_of_words(const std::vector<int>& words) {
  std::vector<int> row;
  for (int word : words) {
    // A negative entry makes a gap of four background pixels, which is two byte columns.
    if (word < 0) {
      row.insert(row.end(), 4, B);
      continue;
    }
    for (int shift = 12; shift >= 0; shift -= 4) row.push_back((word >> shift) & 0xF);
  }
  return row;
}

class PushEncoder : public emitter_test::fresh_store {
 protected:
  strings push(picture& bytes, const picture& sprite, int& stack_column, int& stack_line,
               const preloaded_words& patterns = {}) {
    // EXPECT rather than ASSERT, because ASSERT_TRUE needs a function that returns void.
    EXPECT_TRUE(emit_line_pushes(bytes, 0, sprite, patterns, stack_column, stack_line));
    return instructions();
  }
};

// A run of no byte would hold the walk over its line in place for ever: the push encoder
// refuses it, draws nothing and leaves the line as it was.
TEST_F(PushEncoder, RefusesARunOfNoByte) {
  picture sprite = sprite_of({row_of_words({0x1234, 0x5678})});
  picture bytes = bytes_of({"RRRR"});
  int stack_column = 0;
  int stack_line = 0;
  const outcome<void> pushed =
      emit_run_pushes(bytes, 0, 2, 0, sprite, preloaded_words{}, stack_column, stack_line);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error(), "the pushed run at column 2 of line 0 has no byte");
  EXPECT_EQ(instructions(), strings{});
  EXPECT_EQ(letters_of(bytes), (strings{"RRRR"}));
  EXPECT_EQ(stack_column, 0);
}

TEST_F(PushEncoder, RunAtTheLineStartMovesSOntoItsEnd) {
  picture sprite = sprite_of({row_of_words({0x1234, 0x5678})});
  picture bytes = bytes_of({"RRRR"});
  int stack_column = 0;
  int stack_line = 0;
  // The run covers columns 0 to 3, so S moves by 3; four pushed bytes then leave it at 3 - 4 = -1,
  // left of the line.
  EXPECT_EQ(push(bytes, sprite, stack_column, stack_line),
            (strings{"TSC", "ADC #$0003", "TCS", "PEA $7856", "PEA $3412"}));
  EXPECT_EQ(stack_column, -1);
  EXPECT_EQ(stack_line, 0);
  EXPECT_EQ(letters_of(bytes), (strings{"...."}));
}

TEST_F(PushEncoder, SAlreadyOnTheRunNeedsNoMove) {
  picture sprite = sprite_of({row_of_words({-1, 0x1111, 0x2222})});
  picture bytes = bytes_of({"..RRRR"});
  int stack_column = 5;
  int stack_line = 0;
  EXPECT_EQ(push(bytes, sprite, stack_column, stack_line), (strings{"PEA $2222", "PEA $1111"}));
  EXPECT_EQ(stack_column, 1);
}

TEST_F(PushEncoder, SecondRunMovesFromLeftOfTheFirst) {
  picture sprite = sprite_of({row_of_words({-1, 0x1111, 0x2222, -1, -1, 0x3333, 0x4444})});
  picture bytes = bytes_of({"..RRRR....RRRR"});
  int stack_column = 5;
  int stack_line = 0;
  // The first run leaves S at 5 - 4 = 1 and the second ends at column 13, hence the move of 12
  // ($000C).
  EXPECT_EQ(
      push(bytes, sprite, stack_column, stack_line),
      (strings{"PEA $2222", "PEA $1111", "TSC", "ADC #$000C", "TCS", "PEA $4444", "PEA $3333"}));
  EXPECT_EQ(stack_column, 9);
}

TEST_F(PushEncoder, WordSeenThreeTimesIsLoadedIntoA) {
  const int w = 0x1234;
  const int v = 0x5678;
  picture sprite = sprite_of({row_of_words({v, w, w, w})});
  picture bytes = bytes_of({"RRRRRRRR"});
  int stack_column = 7;
  int stack_line = 0;
  // For three equal words, LDA and three PHA take 6 bytes and 3 + 3 × 4 = 15 cycles; three PEA
  // take 9 bytes and the same 15 cycles.
  EXPECT_EQ(push(bytes, sprite, stack_column, stack_line),
            (strings{"LDA #$3412", "PHA", "PHA", "PHA", "PEA $7856"}));
}

TEST_F(PushEncoder, WordSeenTwiceIsPushedWithPea) {
  picture sprite = sprite_of({row_of_words({0x1234, 0x1234})});
  picture bytes = bytes_of({"RRRR"});
  int stack_column = 3;
  int stack_line = 0;
  // For two equal words a load would save one byte but cost a cycle: 3 + 2 × 4 = 11 against 2 × 5
  // = 10.
  EXPECT_EQ(push(bytes, sprite, stack_column, stack_line), (strings{"PEA $3412", "PEA $3412"}));
}

TEST_F(PushEncoder, PreloadedWordsUseTheirRegistersAndStayOutOfTheCount) {
  emitter_test::set_patterns({{0x1111, 9}, {0x2222, 8}, {0x3333, 7}});
  auto patterns = read_preloaded_words();
  // From the right: 1111, 5555 ×3, 2222, 3333, 1111 ×3 (preloaded, so no load for them).
  picture sprite = sprite_of(
      {row_of_words({0x1111, 0x1111, 0x1111, 0x3333, 0x2222, 0x5555, 0x5555, 0x5555, 0x1111})});
  picture bytes = bytes_of({std::string(18, 'R')});
  int stack_column = 17;
  int stack_line = 0;
  EXPECT_EQ(push(bytes, sprite, stack_column, stack_line, patterns),
            (strings{"LDA #$5555", "PHX", "PHA", "PHA", "PHA", "PHY", "PHD", "PHX", "PHX", "PHX"}));
  EXPECT_EQ(stack_column, -1);
}

TEST_F(PushEncoder, LoadedWordIsForgottenAtTheNextRun) {
  picture sprite = sprite_of({row_of_words({0x1234, 0x1234, 0x1234, -1, 0x1234, 0x1234})});
  picture bytes = bytes_of({"RRRRRR..RRRR"});
  int stack_column = 5;
  int stack_line = 0;
  // The move to the second run goes through A and destroys $3412. That run holds two such words of
  // its own, too few for a new load.
  EXPECT_EQ(push(bytes, sprite, stack_column, stack_line),
            (strings{"LDA #$3412", "PHA", "PHA", "PHA", "TSC", "ADC #$000C", "TCS", "PEA $3412",
                     "PEA $3412"}));
}

}  // namespace
