// The line assembler: exactly the instructions and operand forms that the
// sprite compiler writes, each recognised by a row of one table. There is no
// symbol table and no expression syntax; every operand is a literal.

#include <cstdio>

#include "bank/bank.h"
#include "base/arguments.h"
#include "machine/instruction_forms.h"

namespace {

// How a table row recognises its operand field.
enum class operand_test {
  none,            // the operand is ignored
  any,             // any text; its value may be 0
  length4,         // exactly 4 characters
  length5,         // exactly 5 characters
  length6,         // exactly 6 characters
  length7,         // exactly 7 characters
  immediate4,      // "#$" and exactly 4 characters
  immediate6,      // "#$" and exactly 6 characters
  stack_relative,  // exactly 5 characters ending in ",S"
  long_indexed,    // exactly 9 characters ending in ",X"
  stack_address,   // the name "StackAddress"
};

// What follows the opcode byte.
enum class operand_value { none, byte, word, long_address, stack_address };

// An instruction form as the code file writes it: the form's opcode comes from the table
// that the code generator takes its sizes and times from.
struct instruction_row {
  instruction_form form;
  operand_test test;
  operand_value value;
};

// In table order: the first row whose mnemonic and operand test fit is taken.
constexpr std::array<instruction_row, 39> INSTRUCTION_TABLE{{
    {form_of("CLC", addressing::implied), operand_test::none, operand_value::none},
    {form_of("RTL", addressing::implied), operand_test::none, operand_value::none},
    {form_of("CLI", addressing::implied), operand_test::none, operand_value::none},
    {form_of("SEI", addressing::implied), operand_test::none, operand_value::none},
    {form_of("TSC", addressing::implied), operand_test::none, operand_value::none},
    {form_of("TCS", addressing::implied), operand_test::none, operand_value::none},
    {form_of("TSX", addressing::implied), operand_test::none, operand_value::none},
    {form_of("TXS", addressing::implied), operand_test::none, operand_value::none},
    {form_of("TXA", addressing::implied), operand_test::none, operand_value::none},
    {form_of("TYA", addressing::implied), operand_test::none, operand_value::none},
    {form_of("TYX", addressing::implied), operand_test::none, operand_value::none},
    {form_of("TCD", addressing::implied), operand_test::none, operand_value::none},
    {form_of("TDC", addressing::implied), operand_test::none, operand_value::none},
    {form_of("PHA", addressing::implied), operand_test::none, operand_value::none},
    {form_of("PHD", addressing::implied), operand_test::none, operand_value::none},
    {form_of("PHX", addressing::implied), operand_test::none, operand_value::none},
    {form_of("PHY", addressing::implied), operand_test::none, operand_value::none},
    {form_of("PLD", addressing::implied), operand_test::none, operand_value::none},
    {form_of("PLA", addressing::implied), operand_test::none, operand_value::none},
    {form_of("SEP", addressing::immediate_byte), operand_test::any, operand_value::byte},
    {form_of("REP", addressing::immediate_byte), operand_test::any, operand_value::byte},
    {form_of("PEA", addressing::absolute), operand_test::length5, operand_value::word},
    {form_of("ADC", addressing::immediate_word), operand_test::length6, operand_value::word},
    {form_of("LDX", addressing::immediate_word), operand_test::immediate6, operand_value::word},
    {form_of("LDY", addressing::immediate_word), operand_test::immediate6, operand_value::word},
    {form_of("LDA", addressing::immediate_byte), operand_test::immediate4, operand_value::byte},
    {form_of("LDA", addressing::immediate_word), operand_test::immediate6, operand_value::word},
    {form_of("LDA", addressing::stack_relative_word), operand_test::stack_relative,
     operand_value::byte},
    {form_of("LDA", addressing::absolute), operand_test::stack_address,
     operand_value::stack_address},
    {form_of("LDAL", addressing::absolute_long), operand_test::length7,
     operand_value::long_address},
    {form_of("LDAL", addressing::absolute_long_x), operand_test::long_indexed,
     operand_value::long_address},
    {form_of("STA", addressing::stack_relative_word), operand_test::stack_relative,
     operand_value::byte},
    {form_of("STA", addressing::absolute), operand_test::stack_address,
     operand_value::stack_address},
    {form_of("STAL", addressing::absolute_long), operand_test::length7,
     operand_value::long_address},
    {form_of("STAL", addressing::absolute_long_x), operand_test::long_indexed,
     operand_value::long_address},
    {form_of("AND", addressing::immediate_byte), operand_test::length4, operand_value::byte},
    {form_of("AND", addressing::immediate_word), operand_test::length6, operand_value::word},
    {form_of("ORA", addressing::immediate_byte), operand_test::length4, operand_value::byte},
    {form_of("ORA", addressing::immediate_word), operand_test::length6, operand_value::word},
}};

// Mnemonics are a few letters: a plain loop beats a library call per row.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char fold_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold_case(a[i]) != fold_case(b[i])) return false;
  }
  return true;
}

bool starts_immediate(std::string_view operand) {
  return operand.size() >= 2 && operand[0] == '#' && operand[1] == '$';
}

bool ends_stack_relative(std::string_view operand) {
  return operand.size() >= 2 && equal_ignoring_case(operand.substr(operand.size() - 2), ",S");
}

bool ends_long_indexed(std::string_view operand) {
  return operand.size() >= 2 && equal_ignoring_case(operand.substr(operand.size() - 2), ",X");
}

bool operand_fits(operand_test test, std::string_view operand) {
  switch (test) {
    case operand_test::none:
    case operand_test::any:
      return true;
    case operand_test::length4:
      return operand.size() == 4;
    case operand_test::length5:
      return operand.size() == 5;
    case operand_test::length6:
      return operand.size() == 6;
    case operand_test::length7:
      return operand.size() == 7;
    case operand_test::immediate4:
      return operand.size() == 4 && starts_immediate(operand);
    case operand_test::immediate6:
      return operand.size() == 6 && starts_immediate(operand);
    case operand_test::stack_relative:
      return operand.size() == 5 && ends_stack_relative(operand);
    case operand_test::long_indexed:
      return operand.size() == 9 && ends_long_indexed(operand);
    case operand_test::stack_address:
      return equal_ignoring_case(operand, STACK_CELL);
  }
  return false;
}

// The value of `count` hexadecimal digits from `at` on; the literal's form was checked by
// the caller, not its digits.
template <typename value_type>
outcome<value_type> digits_value(std::string_view text, size_t at, size_t count) {
  if (const std::optional<uint32_t> value = read_hex(text.substr(at, count))) {
    return static_cast<value_type>(*value);
  }
  return fail("a digit place holds no hexadecimal digit");
}

// The operand's value; a text that has not the operand's form gives 0, as the row's test
// let it through (SEP and REP take any text).
template <typename value_type>
value_type value_or_zero(const outcome<value_type>& value) {
  return value ? *value : value_type{0};
}

// Splits "TAB opcode [TAB operand [TAB comment]]" into its two assembled fields.
void split_fields(std::string_view line, std::string_view& opcode, std::string_view& operand) {
  std::string_view rest = line.substr(1);
  size_t tab = rest.find('\t');
  opcode = rest.substr(0, tab);
  operand = {};
  if (tab == std::string_view::npos) return;
  rest = rest.substr(tab + 1);
  operand = rest.substr(0, rest.find('\t'));
}

// Writes the row's opcode and operand bytes, low byte first; gives their count.
int encode(const instruction_row& row, std::string_view operand,
           std::array<uint8_t, MAX_LINE_BYTES>& bytes) {
  bytes[0] = row.form.opcode;
  switch (row.value) {
    case operand_value::none:
      return 1;
    case operand_value::byte:
      bytes[1] = value_or_zero(read_byte_value(operand));
      return 2;
    case operand_value::word: {
      uint16_t word = value_or_zero(read_word_value(operand));
      bytes[1] = static_cast<uint8_t>(word & 0xFF);
      bytes[2] = static_cast<uint8_t>(word >> 8);
      return 3;
    }
    case operand_value::long_address: {
      // The address of "$hhhhhh,X" is its first seven characters.
      uint32_t address = value_or_zero(read_long_value(operand.substr(0, 7)));
      bytes[1] = static_cast<uint8_t>(address & 0xFF);
      bytes[2] = static_cast<uint8_t>((address >> 8) & 0xFF);
      bytes[3] = static_cast<uint8_t>((address >> 16) & 0xFF);
      return 4;
    }
    case operand_value::stack_address:
      // The bank's entry code makes the routine's bank the data bank, so this
      // absolute address reaches the cell in the routine's own bank header.
      bytes[1] = static_cast<uint8_t>(STACK_ADDRESS_CELL & 0xFF);
      bytes[2] = static_cast<uint8_t>(STACK_ADDRESS_CELL >> 8);
      return 3;
  }
  return 0;
}

}  // namespace

outcome<uint8_t> read_byte_value(std::string_view text) {
  if (text.size() == 3 && text[0] == '$') return digits_value<uint8_t>(text, 1, 2);
  if (text.size() == 4 && starts_immediate(text)) return digits_value<uint8_t>(text, 2, 2);
  if (text.size() == 5 && text[0] == '$' && ends_stack_relative(text)) {
    return digits_value<uint8_t>(text, 1, 2);
  }
  return fail("not a byte operand: $hh, #$hh or $hh,S");
}

outcome<uint16_t> read_word_value(std::string_view text) {
  if (text.size() == 5 && text[0] == '$') return digits_value<uint16_t>(text, 1, 4);
  if (text.size() == 6 && starts_immediate(text)) return digits_value<uint16_t>(text, 2, 4);
  return fail("not a word operand: $hhhh or #$hhhh");
}

outcome<uint32_t> read_long_value(std::string_view text) {
  if (text.size() == 7 && text[0] == '$') return digits_value<uint32_t>(text, 1, 6);
  return fail("not a long address: $hhhhhh");
}

outcome<int> assemble_line(std::string_view line, std::array<uint8_t, MAX_LINE_BYTES>& bytes) {
  if (line.size() < 3) return 0;
  // Labelled lines give nothing: the separators, and the routine's first line,
  // whose CLC is left out because the bank's entry code leaves the carry clear.
  if (line[0] != '\t') return 0;
  std::string_view opcode;
  std::string_view operand;
  split_fields(line, opcode, operand);
  // No mnemonic is longer than four letters; the field is folded once, not per row.
  std::array<char, 4> folded{};
  if (opcode.size() <= folded.size()) {
    for (size_t i = 0; i < opcode.size(); ++i) folded[i] = upper_case(opcode[i]);
    std::string_view mnemonic(folded.data(), opcode.size());
    for (const instruction_row& row : INSTRUCTION_TABLE) {
      if (same_text(mnemonic, row.form.mnemonic) && operand_fits(row.test, operand)) {
        return encode(row, operand, bytes);
      }
    }
  }
  return fail("fits no instruction form");
}
