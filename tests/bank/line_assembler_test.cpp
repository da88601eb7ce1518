// The line assembler: every row of its table, the operand forms that select a
// row, the lines it passes over silently and the lines it rejects.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "machine/instruction_forms.h"

namespace {

struct line_case {
  std::string line;
  std::vector<uint8_t> bytes;
};

// The bytes of one line, or nothing when the assembler rejects it; it never prints, and a
// rejected line writes no byte.
std::optional<std::vector<uint8_t>> assemble(const std::string& line) {
  std::array<uint8_t, MAX_LINE_BYTES> bytes{};
  testing::internal::CaptureStdout();
  outcome<int> count = assemble_line(line, bytes);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << line;
  if (!count) {
    EXPECT_EQ(count.error(), "fits no instruction form") << line;
    EXPECT_EQ(bytes, (std::array<uint8_t, MAX_LINE_BYTES>{})) << line;
    return std::nullopt;
  }
  EXPECT_GE(*count, 0);
  EXPECT_LE(*count, static_cast<int>(MAX_LINE_BYTES));
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + *count);
}

TEST(LineAssembler, EveryInstructionOfTheTable) {
  const std::vector<line_case> cases = {
      {"\tCLC\t", {0x18}},
      {"\tRTL\t", {0x6B}},
      {"\tCLI\t\t; Enable Interrupts", {0x58}},
      {"\tSEI\t\t; Disable Interrupts", {0x78}},
      {"\tTSC\t", {0x3B}},
      {"\tTCS\t", {0x1B}},
      {"\tTXA\t", {0x8A}},
      {"\tTYA\t", {0x98}},
      {"\tTYX\t", {0xBB}},
      {"\tTCD\t", {0x5B}},
      {"\tTDC\t", {0x7B}},
      {"\tPHA\t", {0x48}},
      {"\tPHD\t", {0x0B}},
      {"\tPHX\t", {0xDA}},
      {"\tPHY\t", {0x5A}},
      {"\tPLD\t", {0x2B}},
      {"\tSEP\t#$20", {0xE2, 0x20}},
      {"\tREP\t#$30", {0xC2, 0x30}},
      {"\tPEA\t$1234", {0xF4, 0x34, 0x12}},
      {"\tADC\t#$00A0", {0x69, 0xA0, 0x00}},
      {"\tLDX\t#$3412\t; Pattern #1 : 2", {0xA2, 0x12, 0x34}},
      {"\tLDY\t#$BEEF", {0xA0, 0xEF, 0xBE}},
      {"\tLDA\t#$1F", {0xA9, 0x1F}},
      {"\tLDA\t#$001F", {0xA9, 0x1F, 0x00}},
      {"\tLDA\t$03,S", {0xA3, 0x03}},
      {"\tLDA\tStackAddress\t; Restore Stack", {0xAD, 0x07, 0x00}},
      {"\tLDAL\t$E1C068", {0xAF, 0x68, 0xC0, 0xE1}},
      {"\tSTA\t$A1,S", {0x83, 0xA1}},
      {"\tSTA\tStackAddress", {0x8D, 0x07, 0x00}},
      {"\tSTAL\t$E1C068", {0x8F, 0x68, 0xC0, 0xE1}},
      {"\tLDAL\t$0100A1,X", {0xBF, 0xA1, 0x00, 0x01}},
      {"\tSTAL\t$017CFF,X\t; Line 199", {0x9F, 0xFF, 0x7C, 0x01}},
      {"\tAND\t#$F0", {0x29, 0xF0}},
      {"\tAND\t#$FFCF", {0x29, 0xCF, 0xFF}},
      {"\tORA\t#$0F", {0x09, 0x0F}},
      {"\tORA\t#$0030", {0x09, 0x30, 0x00}},
  };
  for (const line_case& c : cases) EXPECT_EQ(assemble(c.line), c.bytes) << c.line;
}

// The code generator counts each line's size from the shared table of instruction forms:
// every form, written as the generator writes it, must assemble into that many bytes,
// starting with the form's opcode.
TEST(LineAssembler, EveryInstructionFormAssemblesToItsSize) {
  auto operand_of = [](const instruction_form& form) -> std::string {
    switch (form.mode) {
      case addressing::implied:
      case addressing::implied_byte:
        return "";
      case addressing::immediate_byte:
        return "#$12";
      case addressing::immediate_word:
        return "#$1234";
      case addressing::absolute:
      case addressing::absolute_byte:
        return form.mnemonic == "PEA" ? "$1234" : "StackAddress";
      case addressing::absolute_long:
      case addressing::absolute_long_byte:
        return "$E1C068";
      case addressing::absolute_long_x:
      case addressing::absolute_long_x_byte:
        return "$0100A0,X";
      case addressing::stack_relative_byte:
      case addressing::stack_relative_word:
        return "$05,S";
    }
    return "?";
  };
  for (const instruction_form& form : INSTRUCTION_FORMS) {
    const std::string line = "\t" + std::string(form.mnemonic) + "\t" + operand_of(form);
    const std::optional<std::vector<uint8_t>> bytes = assemble(line);
    ASSERT_TRUE(bytes) << line;
    ASSERT_EQ(bytes->size(), static_cast<size_t>(form.nb_byte)) << line;
    EXPECT_EQ(bytes->front(), form.opcode) << line;
  }
}

TEST(LineAssembler, OperandFormsAndCase) {
  const std::vector<line_case> cases = {
      // Mnemonics, ",S", "StackAddress" and hexadecimal digits in any case.
      {"\tlda\t#$1f", {0xA9, 0x1F}},
      {"\tLda\t$0a,s", {0xA3, 0x0A}},
      {"\tsta\tstackaddress", {0x8D, 0x07, 0x00}},
      {"\tstal\t$e1c068", {0x8F, 0x68, 0xC0, 0xE1}},
      {"\tldal\t$01a0b0,x", {0xBF, 0xB0, 0xA0, 0x01}},
      // The operand is ignored where the instruction takes none.
      {"\tCLC\tnonsense", {0x18}},
      {"\tPHA\t#$1234", {0x48}},
      // Rows that test only the length take a value of 0 from another form.
      {"\tPEA\t#$12Z", {0xF4, 0x00, 0x00}},
      {"\tADC\t$00A0Q", {0x69, 0x00, 0x00}},
      {"\tAND\t$0FF", {0x29, 0x00}},
      {"\tLDAL\t#$E1C06", {0xAF, 0x00, 0x00, 0x00}},
      {"\tLDA\t#$1,S", {0xA3, 0x00}},
      // SEP and REP take any operand; another form gives 0.
      {"\tSEP\t", {0xE2, 0x00}},
      {"\tREP\t$30", {0xC2, 0x30}},
      {"\tREP\t#$0030", {0xC2, 0x00}},
      // Digit places without hexadecimal digits give the value 0.
      {"\tPEA\t$12G4", {0xF4, 0x00, 0x00}},
      {"\tLDA\t#$-1", {0xA9, 0x00}},
      {"\tLDX\t#$ 123", {0xA2, 0x00, 0x00}},
      // The comment behind a third TAB is not part of the operand.
      {"\tLDA\t$05,S\t; Line 3\tmore", {0xA3, 0x05}},
  };
  for (const line_case& c : cases) EXPECT_EQ(assemble(c.line), c.bytes) << c.line;
}

TEST(LineAssembler, LinesThatGiveNothingSilently) {
  const std::vector<std::string> lines = {
      "",
      "\t\t",  // the all-empty line of a code file
      "\t",
      "Spr_012\tCLC\t\t; 8x1, 51 bytes, 90 cycles",  // the routine's labelled first line
      "*--\t\t",
      "*-------------------------------\t\t",
      "LABEL\tLDA\t#$1234",
      " \tLDA\t#$1234",
  };
  for (const std::string& line : lines) EXPECT_EQ(assemble(line), std::vector<uint8_t>{}) << line;
}

TEST(LineAssembler, LinesThatFitNoFormAreRejected) {
  const std::vector<std::string> lines = {
      "\t\t\t; a comment only",  // empty opcode field
      "\tNOP\t",
      "\tLDA",               // no operand: no LDA row fits an empty one
      "\tPEA\t#$1234",       // six characters
      "\tLDA\t#$123",        // five characters beginning "#$" and no ",S"
      "\tLDA\t$0007",        // only the name StackAddress reaches the cell
      "\tLDA\tStackAddres",  //
      "\tSTA\t#$12",         // no immediate store
      "\tLDX\t$1234 ",       // LDX wants "#$"
      "\tAND\t#$12345",      //
      "\tLDAL\t$E1C0680",    //
      "\tSTAL\t$010000,Y",   // no long form indexed by Y
      "\tSTAL\t$0100000,X",  // ten characters
      "\tLDA \t#$12",        // the opcode field is compared whole
      "\tLDA\t$12,S\t",      // fits: see below
  };
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(assemble(lines[i]), std::nullopt) << i;
  EXPECT_EQ(assemble(lines.back()), (std::vector<uint8_t>{0xA3, 0x12}));
}

TEST(LineAssembler, LongFieldsAreRejectedWithoutHarm) {
  std::string long_opcode = "\t" + std::string(300, 'L') + "\t#$12";
  EXPECT_EQ(assemble(long_opcode), std::nullopt);
  // SEP takes any operand, however long: its value is then 0.
  EXPECT_EQ(assemble("\tSEP\t" + std::string(10000, '$')), (std::vector<uint8_t>{0xE2, 0x00}));
}

// The value an operand reader gives, or nothing when it refuses the text.
template <typename value_type>
std::optional<uint32_t> value_of(const outcome<value_type>& value) {
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

TEST(OperandValues, AcceptedFormsOnly) {
  EXPECT_EQ(value_of(read_byte_value("$7F")), 0x7F);
  EXPECT_EQ(value_of(read_byte_value("$00")), 0);  // a value of 0 is a value
  EXPECT_EQ(value_of(read_byte_value("#$a5")), 0xA5);
  EXPECT_EQ(value_of(read_byte_value("$FE,S")), 0xFE);
  EXPECT_EQ(value_of(read_byte_value("$FE,s")), 0xFE);
  EXPECT_EQ(value_of(read_byte_value("$FE;S")), std::nullopt);
  EXPECT_EQ(value_of(read_byte_value("7F")), std::nullopt);
  EXPECT_EQ(value_of(read_byte_value("$7")), std::nullopt);
  EXPECT_EQ(value_of(read_byte_value("$100")), std::nullopt);
  EXPECT_EQ(value_of(read_byte_value("#$1G")), std::nullopt);
  EXPECT_EQ(value_of(read_byte_value("")), std::nullopt);

  EXPECT_EQ(value_of(read_word_value("$FFCF")), 0xFFCF);
  EXPECT_EQ(value_of(read_word_value("#$00a0")), 0x00A0);
  EXPECT_EQ(value_of(read_word_value("#$00A")), std::nullopt);
  EXPECT_EQ(value_of(read_word_value("$12345")), std::nullopt);
  EXPECT_EQ(value_of(read_word_value("%1234")), std::nullopt);
  EXPECT_EQ(value_of(read_word_value("$+123")), std::nullopt);

  EXPECT_EQ(value_of(read_long_value("$E1C068")), 0xE1C068u);
  EXPECT_EQ(value_of(read_long_value("$ffffff")), 0xFFFFFFu);
  EXPECT_EQ(value_of(read_long_value("#$E1C06")), std::nullopt);
  EXPECT_EQ(value_of(read_long_value("$E1C0680")), std::nullopt);
  EXPECT_EQ(value_of(read_long_value("$E1CO68")), std::nullopt);
}

}  // namespace
