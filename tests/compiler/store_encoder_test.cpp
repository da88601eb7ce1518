#include <gtest/gtest.h>

#include <map>

#include "compiler/compiler.h"
#include "emitter_fixture.h"

namespace {

using namespace emitter_test;

// A pixel row `width` pixels wide, background except the given pixels.
std::vector<int> pixel_row(int width, const std::map<int, int>& solid) {
  std::vector<int> row(width, B);
  for (auto [x, value] : solid) row[x] = value;
  return row;
}

class StoreEncoder : public emitter_test::fresh_store {
 protected:
  // Runs the encoder on line 0 with the reach the line loop gives it.
  strings encode(picture& bytes, const picture& sprite, int stack_column,
                 const preloaded_words& patterns = {}) {
    const int reach = bytes.width - stack_column + (bytes.height > 1 ? bytes.width : 0);
    emit_line_stores(bytes, 0, sprite, patterns, stack_column, reach);
    return instructions();
  }
};

TEST_F(StoreEncoder, OffsetsCountFromSAndReachIntoTheNextLine) {
  picture sprite = sprite_of({pixel_row(16, {{14, 1}, {15, 2}}), pixel_row(16, {{6, 3}, {7, 4}})});
  picture bytes = bytes_of({"RR.....Y", "...Y...."});
  EXPECT_EQ(encode(bytes, sprite, 2),
            (strings{"SEP #$20", "LDA #$12", "STA $05,S", "LDA #$34", "STA $A1,S", "REP #$30"}));
  // Drawn bytes are gone; the Red bytes left of S belong to the push encoder.
  EXPECT_EQ(letters_of(bytes), (strings{"RR......", "........"}));
}

TEST_F(StoreEncoder, OrangePairsShareOneLoadPerWord) {
  emitter_test::set_patterns({{0x1111, 5}, {0x2345, 3}, {0x6789, 2}});
  auto patterns = read_preloaded_words();
  picture sprite = sprite_of({
      {2, 3, 4, 5, B, B, B, B, 2, 3, 4, 5, 10, 11, 12, 13},
      {B, B, B, B, 2, 3, 4, 5, B, B, B, B, B, B, B, B},
  });
  picture bytes = bytes_of({"OO..OOOO", "..OO...."});
  EXPECT_EQ(encode(bytes, sprite, 0, patterns),
            (strings{"TYA", "STA $00,S", "STA $04,S", "STA $A2,S", "LDA #$CDAB", "STA $06,S"}));
  EXPECT_EQ(letters_of(bytes), (strings{"........", "........"}));
}

TEST_F(StoreEncoder, OrangeWordComesFromTheRegisterThatHoldsIt) {
  struct item {
    int colour;
    const char* load;
  };
  const item items[] = {{1, "TXA"}, {2, "TYA"}, {3, "TDC"}, {4, "LDA #$4444"}};
  for (const item& it : items) {
    emitter_test::reset_store();
    emitter_test::set_patterns({{0x1111, 5}, {0x2222, 3}, {0x3333, 2}});
    picture sprite = sprite_of({std::vector<int>(4, it.colour)});
    picture bytes = bytes_of({"OO"});
    EXPECT_EQ(encode(bytes, sprite, 0, read_preloaded_words()), (strings{it.load, "STA $00,S"}))
        << it.colour;
  }
}

TEST_F(StoreEncoder, PurpleMaskAndData) {
  struct item {
    std::vector<int> pixels;
    strings lines;
  };
  const item items[] = {
      {{B, 5, 7, 9}, {"LDA $00,S", "AND #$00F0", "ORA #$7905", "STA $00,S"}},
      {{B, 15, 15, 15}, {"LDA $00,S", "ORA #$FF0F", "STA $00,S"}},
      {{0, B, 0, B}, {"LDA $00,S", "AND #$0F0F", "STA $00,S"}},
      // The colour-0 pixel is cleared by the mask: the AND stays beside the colour 15.
      {{0, 15, B, B}, {"LDA $00,S", "AND #$FF00", "ORA #$000F", "STA $00,S"}},
  };
  for (const item& it : items) {
    emitter_test::reset_store();
    picture sprite = sprite_of({it.pixels});
    picture bytes = bytes_of({"PP"});
    EXPECT_EQ(encode(bytes, sprite, 0), it.lines);
    EXPECT_EQ(letters_of(bytes), (strings{".."}));
  }
}

TEST_F(StoreEncoder, BlueMaskAndData) {
  struct item {
    std::vector<int> pixels;
    strings lines;
  };
  const item items[] = {
      {{B, 15}, {"SEP #$20", "LDA $00,S", "ORA #$0F", "STA $00,S", "REP #$30"}},
      {{0, B}, {"SEP #$20", "LDA $00,S", "AND #$0F", "STA $00,S", "REP #$30"}},
      {{5, B}, {"SEP #$20", "LDA $00,S", "AND #$0F", "ORA #$50", "STA $00,S", "REP #$30"}},
      {{B, 9}, {"SEP #$20", "LDA $00,S", "AND #$F0", "ORA #$09", "STA $00,S", "REP #$30"}},
  };
  for (const item& it : items) {
    emitter_test::reset_store();
    picture sprite = sprite_of({it.pixels});
    picture bytes = bytes_of({"B"});
    EXPECT_EQ(encode(bytes, sprite, 0), it.lines);
  }
}

TEST_F(StoreEncoder, YellowBytesOfOneValueShareOneLoad) {
  picture sprite = sprite_of({
      pixel_row(12, {{0, 1}, {1, 2}, {6, 1}, {7, 2}, {10, 3}, {11, 4}}),
      pixel_row(12, {{2, 1}, {3, 2}}),
  });
  picture bytes = bytes_of({"Y..Y.Y", ".Y...."});
  EXPECT_EQ(encode(bytes, sprite, 0), (strings{"SEP #$20", "LDA #$12", "STA $00,S", "STA $03,S",
                                               "STA $A1,S", "LDA #$34", "STA $05,S", "REP #$30"}));
}

TEST_F(StoreEncoder, OrangeThenPurpleThenSingleBytes) {
  picture sprite = sprite_of({{1, 2, B, 3, 4, 5, 6, 7, 8, 9}});
  picture bytes = bytes_of({"YPPOO"});
  EXPECT_EQ(encode(bytes, sprite, 0),
            (strings{"LDA #$8967", "STA $03,S", "LDA $01,S", "AND #$00F0", "ORA #$4503",
                     "STA $01,S", "SEP #$20", "LDA #$12", "STA $00,S", "REP #$30"}));
}

TEST_F(StoreEncoder, NoSingleByteMeansNoModeSwitchAndNoComment) {
  picture sprite = sprite_of({{1, 2, 3, 4, 5, 6, 7, 8}});
  picture bytes = bytes_of({"RRRR"});
  store(STORE_SET_COMMENT, const_cast<char*>("; Line 0"));
  EXPECT_EQ(encode(bytes, sprite, 0), strings{});
  // The SEP took the pending comment and went with it.
  add_code_line("", "PHX", "", "", 1, 4);
  EXPECT_EQ(emitter_test::code_lines()[0].comment, "");
  EXPECT_EQ(letters_of(bytes), (strings{"RRRR"}));
}

// The window is the rest of S's line and the next line, whatever reach a caller asks for: a
// byte two lines down would need an offset from another line's formula.
TEST_F(StoreEncoder, WindowNeverReachesPastTheNextLine) {
  picture sprite =
      sprite_of({pixel_row(8, {{6, 1}, {7, 2}}), pixel_row(8, {}), pixel_row(8, {{0, 3}, {1, 4}})});
  picture bytes = bytes_of({"...Y", "....", "Y..."});
  emit_line_stores(bytes, 0, sprite, preloaded_words{}, 0, 12);
  EXPECT_EQ(instructions(), (strings{"SEP #$20", "LDA #$12", "STA $03,S", "REP #$30"}));
  EXPECT_EQ(letters_of(bytes), (strings{"....", "....", "Y..."}));
}

TEST_F(StoreEncoder, LastLineWindowEndsWithTheLine) {
  picture sprite = sprite_of({pixel_row(8, {{6, 1}, {7, 2}})});
  picture bytes = bytes_of({"...Y"});
  emit_line_stores(bytes, 0, sprite, preloaded_words{}, 0, 4);
  EXPECT_EQ(instructions(), (strings{"SEP #$20", "LDA #$12", "STA $03,S", "REP #$30"}));
}

// Stack-relative offsets are one byte: on a wide sprite the window stops before the first
// byte of the next line that S + $FF cannot reach, and that byte waits for its own line.
TEST_F(StoreEncoder, WideSpriteWindowStopsAtOffsetFF) {
  struct item {
    int width_bytes;
    int stack_column;
    int next_line_column;
    const char* operand;  // nullptr: left for its own line
  };
  const item items[] = {
      {96, 0, 95, "$FF,S"},   // 192 pixels: the whole next line is in reach
      {100, 0, 95, "$FF,S"},  // the last byte in reach
      {100, 0, 96, nullptr},  // $100 does not fit
      {100, 4, 99, "$FF,S"},  // S further right reaches further
      {100, 3, 99, nullptr},
  };
  for (const item& it : items) {
    emitter_test::reset_store();
    std::vector<int> first(2 * it.width_bytes, B);
    std::vector<int> second(2 * it.width_bytes, B);
    second[2 * it.next_line_column] = 1;
    second[2 * it.next_line_column + 1] = 2;
    picture sprite = sprite_of({first, second});
    std::string row0(it.width_bytes, '.');
    std::string row1(it.width_bytes, '.');
    row1[it.next_line_column] = 'Y';
    picture bytes = bytes_of({row0, row1});
    strings lines = encode(bytes, sprite, it.stack_column);
    if (it.operand != nullptr) {
      EXPECT_EQ(lines,
                (strings{"SEP #$20", "LDA #$12", std::string("STA ") + it.operand, "REP #$30"}))
          << it.width_bytes << " " << it.stack_column << " " << it.next_line_column;
    } else {
      EXPECT_EQ(lines, strings{});
      EXPECT_EQ(letters_of(bytes)[1][it.next_line_column], 'Y');
    }
  }
}

TEST_F(StoreEncoder, WideSpritePairStartingAtOffsetFFIsDrawnWhole) {
  std::vector<int> second(200, B);
  for (int x = 190; x < 194; ++x) second[x] = x - 185;  // colours 5, 6, 7, 8
  picture sprite = sprite_of({std::vector<int>(200, B), second});
  std::string row1(100, '.');
  row1[95] = 'O';
  row1[96] = 'O';
  picture bytes = bytes_of({std::string(100, '.'), row1});
  EXPECT_EQ(encode(bytes, sprite, 0), (strings{"LDA #$7856", "STA $FF,S"}));
  EXPECT_EQ(letters_of(bytes)[1], std::string(100, '.'));
}

}  // namespace
