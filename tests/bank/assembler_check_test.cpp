// An independent check of the line assembler: code files are translated line
// by line into the syntax of cc65's ca65, assembled and linked there, and the
// bytes compared with what BANK loads from the same files.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "bank/bank.h"
#include "bank_fixture.h"
#include "compiler/compiler.h"
#include "support/ca65_tools.h"
#include "support/routine_text.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using bank_test::BankTest;
using bank_test::records;
using tavik_test::read_bytes;
using tavik_test::temp_dir;
using tavik_test::write_text;

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream text(line);
  std::string field;
  while (std::getline(text, field, '\t')) fields.push_back(field);
  return fields;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Translates a code file into ca65 source. Only the lines that begin with a TAB
// are instructions (the labelled first line's CLC is left to the entry code).
// ca65 follows the register widths itself, so REP and SEP set them; the cell
// "StackAddress" is at the absolute address $0007 (a: keeps ca65 from choosing
// direct page), and LDAL/STAL are the long (f:) forms of LDA/STA.
std::string to_ca65(const std::string& code_file) {
  std::string source = ".p816\n.a16\n.i16\n";
  std::stringstream lines(code_file);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '\t') continue;
    std::vector<std::string> fields = fields_of(line.substr(1));
    if (fields.empty() || fields[0].empty()) continue;
    std::string opcode = lower(fields[0]);
    std::string operand = fields.size() > 1 ? fields[1] : "";
    if (lower(operand) == "stackaddress") operand = "a:$0007";
    if (opcode == "ldal" || opcode == "stal") {
      opcode = opcode.substr(0, 3);
      operand = "f:" + operand;
    }
    source += "\t" + opcode + " " + operand + "\n";
    if (opcode == "sep" || opcode == "rep") {
      unsigned bits = static_cast<unsigned>(std::strtoul(operand.c_str() + 2, nullptr, 16));
      const char* width = opcode == "sep" ? "8" : "16";
      if (bits & 0x20) source += std::string(".a") + width + "\n";
      if (bits & 0x10) source += std::string(".i") + width + "\n";
    }
  }
  return source;
}

class AssemblerCheck : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    ca65_ = tavik_test::find_program("ca65");
    ld65_ = tavik_test::find_program("ld65");
    if (ca65_.empty() || ld65_.empty()) {
      GTEST_SKIP() << "cc65's ca65 and ld65 are not installed: the assembler check is skipped";
    }
    write_text(dir_.path() / "flat.cfg",
               "MEMORY { ALL: start = $0000, size = $10000, file = %O; }\n"
               "SEGMENTS { CODE: load = ALL, type = ro; }\n");
  }

  // The bytes ca65 and ld65 make of a ca65 source, placed from address 0.
  std::vector<uint8_t> assemble(const std::string& source, const std::string& stem) {
    write_text(dir_.path() / (stem + ".s"), source);
    auto assembled = tavik_test::run_program({ca65_, "-o", stem + ".o", stem + ".s"}, dir_.path());
    EXPECT_EQ(assembled.status, 0) << assembled.out << source;
    auto linked = tavik_test::run_program(
        {ld65_, "-C", "flat.cfg", "-o", stem + ".bin", stem + ".o"}, dir_.path());
    EXPECT_EQ(linked.status, 0) << linked.out;
    return read_bytes(dir_.path() / (stem + ".bin"));
  }

  // The bytes ca65 and ld65 make of a code file.
  std::vector<uint8_t> reference_bytes(const std::string& code_file, const std::string& stem) {
    return assemble(to_ca65(code_file), stem);
  }

  // The bytes BANK loads from the same code file, with nothing reported.
  std::vector<uint8_t> loaded_bytes(const std::string& code_file, const std::string& stem) {
    std::string path = dir_.file(stem + "_1.txt");
    write_text(path, code_file);
    store(STORE_FREE_SPRITE_CODE);
    testing::internal::CaptureStdout();
    load_outcome report = load_sprite_code(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(report.has_value());
    if (report) {
      EXPECT_EQ(*report, unknown_lines{});
    }
    std::vector<sprite_code*> list = records();
    if (list.size() != 1) return {};
    EXPECT_EQ(list[0]->code.size(), size_t(list[0]->code_size));
    return list[0]->code;
  }

  void expect_same_bytes(const std::string& code_file, const std::string& stem) {
    std::vector<uint8_t> ours = loaded_bytes(code_file, stem);
    std::vector<uint8_t> theirs = reference_bytes(code_file, stem);
    ASSERT_EQ(ours.size(), theirs.size()) << stem;
    for (size_t i = 0; i < ours.size(); ++i) {
      ASSERT_EQ(ours[i], theirs[i]) << stem << " differs at byte " << i;
    }
  }

  temp_dir dir_;
  std::string ca65_;
  std::string ld65_;
};

// One line of every row of the assembler's table, in the widths the compiler uses them, inside
// the frame that every routine shares: the preloads, then one line's drawing.
const char* const EVERY_PRELOAD =
    "\tLDX\t#$1111\n"
    "\tLDY\t#$2222\n"
    "\tLDA\t#$3333\n"
    "\tTCD\t\n";
const char* const EVERY_BODY =
    "\tTXA\t\t; Line 0\n"
    "\tSTA\t$00,S\n"
    "\tTDC\t\n"
    "\tSTA\t$A2,S\n"
    "\tLDA\t$04,S\n"
    "\tAND\t#$00F0\n"
    "\tORA\t#$7905\n"
    "\tSTA\t$04,S\n"
    "\tSEP\t#$20\n"
    "\tLDA\t#$5A\n"
    "\tSTA\t$06,S\n"
    "\tLDA\t$07,S\n"
    "\tAND\t#$0F\n"
    "\tORA\t#$E0\n"
    "\tSTA\t$07,S\n"
    "\tREP\t#$30\n"
    "\tTSC\t\n"
    "\tADC\t#$00A7\n"
    "\tTCS\t\n"
    "\tTSX\t\n"
    "\tTXS\t\n"
    "\tLDA\t#$4444\n"
    "\tPHA\t\n"
    "\tPHX\t\n"
    "\tPHY\t\n"
    "\tPHD\t\n"
    "\tPEA\t$5566\n"
    "\tTYX\t\n"
    "\tLDAL\t$0100A2,X\n"
    "\tSTAL\t$017CFE,X\n"
    "\tSEP\t#$20\n"
    "\tLDAL\t$010003,X\n"
    "\tSTAL\t$0100A0,X\n"
    "\tREP\t#$30\n";
const std::string EVERY_INSTRUCTION =
    tavik_test::routine_text("Spr_001", "4x2, 0 bytes, 0 cycles", EVERY_PRELOAD, EVERY_BODY);

TEST_F(AssemblerCheck, EveryInstructionOfTheTable) {
  expect_same_bytes(EVERY_INSTRUCTION, "every");
}

// Random routines of every instruction form, with 8-bit stretches between SEP and REP.
std::string random_routine(std::mt19937& random, int nb_line) {
  const std::vector<std::string> plain = {"CLC", "CLI", "SEI", "TSC", "TCS", "TSX", "TXS",
                                          "TXA", "TYA", "TYX", "TCD", "TDC", "PHA", "PHD",
                                          "PHX", "PHY", "PLD", "PLA", "RTL"};
  auto hex = [&random](int digits) {
    const char* digit = "0123456789ABCDEFabcdef";
    std::string text;
    for (int i = 0; i < digits; ++i) text += digit[random() % 22];
    return text;
  };
  std::string file = "Spr_000\tCLC\t\t; random\n";
  bool narrow = false;
  for (int i = 0; i < nb_line; ++i) {
    std::string line;
    switch (random() % 14) {
      case 0:
        line = "\t" + plain[random() % plain.size()] + "\t";
        break;
      case 1:
        line = "\tPEA\t$" + hex(4);
        break;
      case 2:
        line = narrow ? "\tLDA\t#$" + hex(2) : "\tADC\t#$" + hex(4);
        break;
      case 3:
        line = std::string("\t") + (random() % 2 ? "LDX" : "LDY") + "\t#$" + hex(4);
        break;
      case 4:
        line = "\tLDA\t#$" + hex(narrow ? 2 : 4);
        break;
      case 5:
        line = std::string("\t") + (random() % 2 ? "lda" : "STA") + "\t$" + hex(2) + ",S";
        break;
      case 6:
        line = std::string("\t") + (random() % 2 ? "LDA" : "sta") + "\tStackAddress";
        break;
      case 7:
        line = std::string("\t") + (random() % 2 ? "LDAL" : "STAL") + "\t$" + hex(6) +
               (random() % 2 ? ",X" : "");
        break;
      case 8:
        line = std::string("\t") + (random() % 2 ? "AND" : "ORA") + "\t#$" + hex(narrow ? 2 : 4);
        break;
      case 9:
        line = "*--\t\t";
        break;
      case 10:
        line = "\t\t";
        break;
      default:
        line = narrow ? "\tREP\t#$30" : "\tSEP\t#$20";
        narrow = !narrow;
        break;
    }
    if (random() % 5 == 0 && line[0] == '\t' && line.size() > 2) line += "\t; comment";
    file += line + "\n";
  }
  return file;
}

TEST_F(AssemblerCheck, RandomRoutinesOfEveryForm) {
  std::mt19937 random(2024);
  for (int round = 0; round < 12; ++round) {
    expect_same_bytes(random_routine(random, 400), "random" + std::to_string(round));
  }
}

// The code file that CODE would write for a mapped sprite.
std::string compiled_code_file(const picture& sprite, int number) {
  outcome<picture> byte_picture = build_byte_picture(sprite, "sprite_1.gif", 0);
  EXPECT_TRUE(byte_picture);
  if (!byte_picture) return {};
  EXPECT_TRUE(generate_sprite_code(*byte_picture, sprite, number));
  int32_t count = 0;
  store(STORE_GET_NB_CODE_LINE, &count);
  std::string file;
  for (int32_t position = 1; position <= count; ++position) {
    code_line* line = nullptr;
    store(STORE_GET_CODE_LINE, &position, &line);
    file += line->label + "\t" + line->opcode + "\t" + line->operand;
    if (!line->comment.empty()) file += "\t" + line->comment;
    file += "\n";
  }
  return file;
}

// A random mapped sprite, with background and colours in clumps so that every
// drawing method occurs: pushed runs, stored pairs, masked pairs, single bytes.
picture random_sprite(std::mt19937& random, int width, int height) {
  picture sprite;
  sprite.width = width;
  sprite.height = height;
  sprite.nb_color = 256;
  sprite.data.resize(static_cast<size_t>(width) * height);
  int colours = 1 + static_cast<int>(random() % 16);
  uint8_t current = 255;
  for (uint8_t& pixel : sprite.data) {
    if (random() % 4 == 0) {
      current = random() % 3 == 0 ? 255 : static_cast<uint8_t>(random() % colours);
    }
    pixel = current;
  }
  return sprite;
}

TEST_F(AssemblerCheck, CompiledRoutines) {
  std::mt19937 random(77);
  const std::vector<std::pair<int, int>> sizes = {{1, 1},   {2, 1},  {8, 1},   {15, 7},
                                                  {16, 16}, {33, 9}, {64, 64}, {190, 20}};
  for (size_t i = 0; i < sizes.size(); ++i) {
    picture sprite = random_sprite(random, sizes[i].first, sizes[i].second);
    std::string code_file = compiled_code_file(sprite, static_cast<int>(i));
    expect_same_bytes(code_file, "compiled" + std::to_string(i));
  }
}

TEST_F(AssemblerCheck, EntryCodeOfEveryBank) {
  const bank_outcome banks = build_banks(dir_.file("*.txt"), "Entry");
  ASSERT_TRUE(banks.has_value());
  EXPECT_EQ(banks->nb_bank, 1);
  std::vector<uint8_t> bank = read_bytes(dir_.path() / "Entry00.bin");
  ASSERT_EQ(bank.size(), 9u);
  std::vector<uint8_t> entry = assemble(
      ".p816\n.a16\n.i16\n\tphk\n\tplb\n\tasl a\n\ttax\n\tjmp ($0009,x)\n\t.word 0\n", "entry");
  EXPECT_EQ(bank, entry);
}

TEST_F(AssemblerCheck, DispatchSourceAssemblesIntoItsTables) {
  // Eleven sprites over three banks, with relative numbers past one byte.
  const std::vector<std::pair<int32_t, int32_t>> placement = {
      {0, 0}, {1, 0}, {0, 1}, {2, 0}, {0, 2}, {1, 1}, {1, 300}, {2, 1}, {0, 3}, {2, 4660}, {1, 2}};
  for (size_t i = 0; i < placement.size(); ++i) {
    sprite_code* record = bank_test::add_record(static_cast<int32_t>(i), 1);
    record->bank_number = placement[i].first;
    record->relative_number = placement[i].second;
  }
  EXPECT_TRUE(write_dispatch_source("Hero", dir_.file("*.txt"), 3).has_value());
  std::vector<uint8_t> code = assemble(
      tavik_test::dispatch_syntax_to_ca65(tavik_test::read_text(dir_.path() / "HeroSrc.txt")),
      "dispatch");

  // ASL A, TAX, LDA HeroNum,X, JMP (HeroBank,X); then both tables and the stubs.
  size_t n = placement.size();
  uint16_t numbers = 8;
  uint16_t banks = static_cast<uint16_t>(numbers + 2 * n);
  uint16_t stubs = static_cast<uint16_t>(banks + 2 * n);
  ASSERT_EQ(code.size(), stubs + 3 * 7u);
  EXPECT_EQ(std::vector<uint8_t>(code.begin(), code.begin() + 8),
            (std::vector<uint8_t>{0x0A, 0xAA, 0xBD, static_cast<uint8_t>(numbers), 0x00, 0x7C,
                                  static_cast<uint8_t>(banks), 0x00}));
  auto word_at = [&code](size_t at) { return code[at] | (code[at + 1] << 8); };
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(word_at(numbers + 2 * i), placement[i].second) << i;
    EXPECT_EQ(word_at(banks + 2 * i), stubs + 7 * placement[i].first) << i;
  }
  for (int bank = 0; bank < 3; ++bank) {
    EXPECT_EQ(
        std::vector<uint8_t>(code.begin() + stubs + 7 * bank, code.begin() + stubs + 7 * bank + 7),
        (std::vector<uint8_t>{0x22, 0x00, 0x00, 0xAA, 0x4B, 0xAB, 0x60}));
  }
}

}  // namespace
