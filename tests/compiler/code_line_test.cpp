/*
 * Checks the list of generated code lines from the adding of a line to its final text. Lines enter
 * through add_code_line, which may give them a comment set beforehand in the store; they leave
 * through the store's drop and free commands, and are read back as fields, as text or as totals.
 * The last tests cover the operand strings that such lines carry, comparing them with printf. The
 * list and the pending comment are shared state, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/emitter.h"
#include "emitter_fixture.h"

namespace {

using emitter_test::code_lines;

class CodeLine : public emitter_test::fresh_store {};

// The cast only suits the type of the store's argument. Callers pass string literals, so the store
// must not write through this pointer.
void set_comment(const char* text) { store(STORE_SET_COMMENT, const_cast<char*>(text)); }

TEST_F(CodeLine, KeepsItsFieldsAndCounts) {
  add_code_line("Spr_001", "LDA", "#$1234", "; note", 3, 3);
  auto lines = code_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].label, "Spr_001");
  EXPECT_EQ(lines[0].opcode, "LDA");
  EXPECT_EQ(lines[0].operand, "#$1234");
  EXPECT_EQ(lines[0].comment, "; note");
  EXPECT_EQ(lines[0].nb_byte, 3);
  EXPECT_EQ(lines[0].nb_cycle, 3);
}

// Adding a line uses up the pending comment, so it must be set again for every line that needs
// one.
TEST_F(CodeLine, PendingCommentGoesToTheNextLineOnly) {
  set_comment("; Line 0");
  add_code_line("", "TSC", "", "", 1, 2);
  add_code_line("", "TCS", "", "", 1, 2);
  auto lines = code_lines();
  EXPECT_EQ(lines[0].comment, "; Line 0");
  EXPECT_EQ(lines[1].comment, "");
}

TEST_F(CodeLine, OwnCommentWinsAndThePendingOneIsGone) {
  set_comment("; Line 3");
  add_code_line("", "SEI", "", "; Disable Interrupts", 1, 2);
  add_code_line("", "TSC", "", "", 1, 2);
  auto lines = code_lines();
  EXPECT_EQ(lines[0].comment, "; Disable Interrupts");
  EXPECT_EQ(lines[1].comment, "");
}

TEST_F(CodeLine, SecondPendingCommentReplacesTheFirst) {
  set_comment("; Line 1");
  set_comment("; Line 2");
  add_code_line("", "PHX", "", "", 1, 4);
  EXPECT_EQ(code_lines()[0].comment, "; Line 2");
}

TEST_F(CodeLine, DroppedLineTakesItsPendingCommentWithIt) {
  add_code_line("", "TSC", "", "", 1, 2);
  set_comment("; Line 0");
  add_code_line("", "SEP", "#$20", "", 2, 3);
  // SEP took the comment when it was added, so dropping SEP removes both. The comment does not
  // become pending again, and PHX stays bare.
  store(STORE_DROP_LAST_CODE_LINE);
  add_code_line("", "PHX", "", "", 1, 4);
  auto lines = code_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].opcode, "PHX");
  EXPECT_EQ(lines[1].comment, "");
}

// Lines of every kind, some taking a pending comment, many more than fit in a small list:
// the code file's text holds each of them once, in order, and the totals are their sums.
TEST_F(CodeLine, EveryLineArrivesWhicheverWayItTakes) {
  std::string expected;
  for (int i = 0; i < 700; ++i) {
    // Step 0 divides by both 97 and 50 and counts as a separator. In all there are 8 separators,
    // 13 commented lines from step 50 to step 650, and PEA lines for the rest, such as $000A at
    // step 10.
    if (i % 97 == 0) {
      add_code_line("*--", "", "", "", 0, 0);
      expected += "*--\t\t\n";
    } else if (i % 50 == 0) {
      set_comment("; Line 9");
      add_code_line("", "TSC", "", "", 1, 2);
      expected += "\tTSC\t\t; Line 9\n";
    } else {
      add_code_line("", "PEA", emitter::word_address(static_cast<unsigned>(i)), "", 3, 5);
      expected += "\tPEA\t" + std::string(emitter::word_address(static_cast<unsigned>(i))) + "\n";
    }
  }
  EXPECT_EQ(code_lines_text(), expected);
  const code_totals totals = code_line_totals();
  EXPECT_EQ(std::pair(totals.nb_byte, totals.nb_cycle), emitter_test::totals());
}

// Two tabs are always written, even around empty fields, so the columns hold their places. A third
// tab comes only with a comment, which is why RTL ends in one tab and a line of nothing is two.
TEST(CodeLineText, EveryShapeOfTheCodeFile) {
  struct shape {
    code_line line;
    const char* text;
  };
  const shape shapes[] = {
      {{"Spr_012", "CLC", "", "; 8x1, 51 bytes, 90 cycles", 1, 2},
       "Spr_012\tCLC\t\t; 8x1, 51 bytes, 90 cycles\n"},
      {{"", "ADC", "#$0003", "", 3, 3}, "\tADC\t#$0003\n"},
      {{"", "RTL", "", "", 1, 6}, "\tRTL\t\n"},
      {{"", "STA", "$05,S", "; Line 4", 2, 5}, "\tSTA\t$05,S\t; Line 4\n"},
      {{"*--", "", "", "", 0, 0}, "*--\t\t\n"},
      {{"", "", "", "; lonely", 0, 0}, "\t\t\t; lonely\n"},
      {{"", "", "", "", 0, 0}, "\t\t\n"},
  };
  for (const shape& s : shapes) EXPECT_EQ(code_line_text(s.line), s.text);
}

// The routine's totals are the sums over the lines in the list, whichever lines were dropped
// or released before.
TEST_F(CodeLine, TotalsAreTheSumsOverTheList) {
  std::vector<std::pair<int, int>> model;  // each line's bytes and cycles
  for (int i = 0; i < 600; ++i) {
    // Every five steps add three lines and drop one. The list is also released at steps 4, 139,
    // 274, 409 and 544, so the totals are tested after both ways of losing lines.
    switch (i % 5) {
      case 3:
        store(STORE_DROP_LAST_CODE_LINE);
        if (!model.empty()) model.pop_back();
        break;
      case 4:
        if (i % 135 == 4) {
          store(STORE_FREE_CODE_LINE);
          model.clear();
        }
        break;
      default:
        add_code_line("", "PEA", "$1234", i % 7 == 0 ? "; note" : "", i % 4, i % 9);
        model.emplace_back(i % 4, i % 9);
        break;
    }
    // The sums are rebuilt from the model at each step, so a total that missed a drop or a release
    // fails at that very step.
    std::pair<int, int> sums{0, 0};
    for (auto [nb_byte, nb_cycle] : model) sums = {sums.first + nb_byte, sums.second + nb_cycle};
    const code_totals totals = code_line_totals();
    ASSERT_EQ(std::pair(totals.nb_byte, totals.nb_cycle), sums) << "after step " << i;
  }
  store(STORE_DROP_LAST_CODE_LINE);  // on an empty list: nothing to take off
  store(STORE_FREE_CODE_LINE);
  EXPECT_EQ(code_line_totals().nb_byte, 0);
}

TEST_F(CodeLine, ListTextIsTheLinesInOrder) {
  add_code_line("*--", "", "", "", 0, 0);
  add_code_line("", "PEA", "$3412", "", 3, 5);
  EXPECT_EQ(code_lines_text(), "*--\t\t\n\tPEA\t$3412\n");
}

}  // namespace

namespace {

// The digit counts are minimums: short values are padded with zeros, and long ones are never cut.
TEST(OperandText, HexFormsOfTheGeneratedCode) {
  EXPECT_EQ(emitter::word_immediate(0x3), "#$0003");
  EXPECT_EQ(emitter::word_immediate(0xABCD), "#$ABCD");
  EXPECT_EQ(emitter::byte_immediate(0xF), "#$0F");
  EXPECT_EQ(emitter::word_address(0x3412), "$3412");
  EXPECT_EQ(emitter::stack_relative(0), "$00,S");
  EXPECT_EQ(emitter::stack_relative(0xFF), "$FF,S");
  // Too large for its form, a value shows all its digits, as printf would.
  EXPECT_EQ(emitter::stack_relative(0x103), "$103,S");
  EXPECT_EQ(emitter::word_immediate(0x12345), "#$12345");
}

// Every value of every form, against printf.
TEST(OperandText, EveryValueReadsAsPrintfWritesIt) {
  char expected[32];
  // Mismatches are counted and checked once at the end, since an expectation for each string could
  // print hundreds of thousands of failures.
  int bad = 0;
  for (unsigned value = 0; value <= 0x1FFFF; ++value) {
    std::snprintf(expected, sizeof expected, "#$%04X", value);
    bad += emitter::word_immediate(value) != std::string_view(expected);
    std::snprintf(expected, sizeof expected, "$%04X", value);
    bad += emitter::word_address(value) != std::string_view(expected);
    // Two-digit forms stop at $1FFF, already well past their width, while four-digit forms go on
    // to $1FFFF to cover five digits.
    if (value > 0x1FFF) continue;
    std::snprintf(expected, sizeof expected, "#$%02X", value);
    bad += emitter::byte_immediate(value) != std::string_view(expected);
    std::snprintf(expected, sizeof expected, "$%02X,S", value);
    bad += emitter::stack_relative(value) != std::string_view(expected);
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
