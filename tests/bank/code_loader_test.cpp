// Loading code files: the sprite number from the name, the line reading rules,
// the machine code of a whole routine, and bad input of every kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "bank/bank.h"
#include "bank/bank_command.h"
#include "bank_fixture.h"
#include "support/test_support.h"
#include "text_line_model.h"

namespace {

using bank_test::BankTest;
using bank_test::lines_text;
using bank_test::records;
using tavik_test::temp_dir;
using tavik_test::write_bytes;
using tavik_test::write_text;

// The routine of an 8x1 sprite as the sprite compiler writes it.
const std::vector<std::string> SMALL_ROUTINE = {
    "Spr_012\tCLC\t\t; 8x1, 51 bytes, 90 cycles",
    "\tSEI\t\t; Disable Interrupts",
    "\tPHD\t\t; Backup Direct Page",
    "\tTSC\t\t; Backup Stack",
    "\tSTA\tStackAddress",
    "\tLDAL\t$E1C068\t; Direct Page and Stack in Bank 01/",
    "\tORA\t#$0030",
    "\tSTAL\t$E1C068",
    "\tTYA\t\t; Y = Sprite Target Screen Address (upper left corner)",
    "\tTCS\t\t; New Stack address",
    "\tLDX\t#$3412\t; Pattern #1 : 2",
    "\tLDY\t#$1234\t; Pattern #2 : 1",
    "*--\t\t",
    "\tTSC\t\t; Line 0",
    "\tADC\t#$0003",
    "\tTCS\t",
    "\tPHX\t",
    "\tPHX\t",
    "*--\t\t",
    "\tLDAL\t$E1C068\t; Direct Page and Stack in Bank 00/",
    "\tAND\t#$FFCF",
    "\tSTAL\t$E1C068",
    "\tLDA\tStackAddress\t; Restore Stack",
    "\tTCS\t",
    "\tPLD\t\t; Restore Direct Page",
    "\tCLI\t\t; Enable Interrupts",
    "\tRTL\t",
    "\t\t",
    "*-------------------------------\t\t",
};

const std::vector<uint8_t> SMALL_ROUTINE_CODE = {
    0x78, 0x0B, 0x3B, 0x8D, 0x07, 0x00, 0xAF, 0x68, 0xC0, 0xE1, 0x09, 0x30, 0x00,
    0x8F, 0x68, 0xC0, 0xE1, 0x98, 0x1B, 0xA2, 0x12, 0x34, 0xA0, 0x34, 0x12, 0x3B,
    0x69, 0x03, 0x00, 0x1B, 0xDA, 0xDA, 0xAF, 0x68, 0xC0, 0xE1, 0x29, 0xCF, 0xFF,
    0x8F, 0x68, 0xC0, 0xE1, 0xAD, 0x07, 0x00, 0x1B, 0x2B, 0x58, 0x6B,
};

// Loads a code file and gives its report as BANK prints it; the loader itself prints nothing.
std::string load(const std::string& path, load_outcome* report = nullptr) {
  testing::internal::CaptureStdout();
  load_outcome loaded = load_sprite_code(path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
  testing::internal::CaptureStdout();
  print_load_report(path, loaded);
  if (report != nullptr) *report = loaded;
  return testing::internal::GetCapturedStdout();
}

std::string name_message(const std::string& path) {
  return "  Error : Impossible to extract Sprite Index number from Source file name '" + path +
         "'.\n";
}

std::string load_message(const std::string& path) {
  return "  Error : Impossible to load Source file '" + path + "'.\n";
}

TEST(SpriteIndex, NamesAndNumbers) {
  struct name_case {
    std::string path;
    std::optional<int32_t> index;
  };
  const std::vector<name_case> cases = {
      {"hero_012.txt", 12},
      {"hero_abc.txt", 0},
      {"hero_.txt", 0},
      {"hero_7b.txt", 7},
      {"hero_ 42.txt", 42},
      {"hero_+5.txt", 5},
      {"hero_-0.txt", 0},
      {"hero_3.4.txt", 3},
      {"dir_9/hero_12.txt", 12},
      {"my_sprites/hero.txt", 0},  // the last "_" stands in a folder name, a "." follows
      {"my_sprites/hero", std::nullopt},
      {"hero.txt", std::nullopt},
      {"hero_12", std::nullopt},
      {"hero_-3.txt", std::nullopt},
      {"hero_2147483647.txt", 2147483647},
      {"hero_2147483648.txt", std::nullopt},  // does not fit a sprite number
      {"hero_99999999999999999999999.txt", std::nullopt},
  };
  for (const name_case& c : cases) {
    const outcome<int32_t> index = read_sprite_index(c.path);
    EXPECT_EQ(index ? std::optional<int32_t>(*index) : std::nullopt, c.index) << c.path;
    if (!index) {
      EXPECT_FALSE(index.error().empty()) << c.path;
    }
  }
}

TEST(ReadTextLines, PiecesBreaksAndShortLines) {
  temp_dir dir;
  struct read_case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<read_case> cases = {
      {"", {}},
      {"\n\n\n", {}},
      {"ab\ncd", {"ab", "cd"}},
      {"ab\nc", {"ab"}},  // a single character at the very end is no line
      {"a\n", {"a"}},     // "a" and its break make two characters
      {"\t\t\n", {"\t\t"}},
      {"ab\r\ncd\r\n\r\n", {"ab", "cd"}},  // CR LF reads as one line break
      {"ab\rcd\n", {"ab\rcd"}},            // a lone CR is text
      {"ab\r", {"ab\r"}},
      {std::string("\tLDA\t#$12\0junk\nxy\n", 18),
       {"\tLDA\t#$12", "xy"}},  // a NUL ends the line's text
      {std::string("\0abc\n", 5), {}},
  };
  for (const read_case& c : cases) {
    write_text(dir.path() / "f_1.txt", c.text);
    auto lines = read_text_lines(dir.file("f_1.txt"));
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, c.lines) << testing::PrintToString(c.text);
    EXPECT_EQ(split_text_lines(c.text), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(ReadTextLines, LongLinesArriveInPieces) {
  temp_dir dir;
  std::string line(10000, 'x');
  write_text(dir.path() / "f_1.txt", line + "\nend\n");
  auto lines = read_text_lines(dir.file("f_1.txt"));
  ASSERT_TRUE(lines.has_value());
  // 9 pieces of 1022 characters, then 802, then "end".
  ASSERT_EQ(lines->size(), 11u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ((*lines)[i].size(), LINE_PIECE_LENGTH);
  EXPECT_EQ((*lines)[9].size(), 10000 - 9 * LINE_PIECE_LENGTH);
  EXPECT_EQ((*lines)[10], "end");

  // A piece that ends exactly with the line's last character leaves its break
  // alone in the next piece, which is too short to be kept; a CR LF counts once.
  write_text(dir.path() / "f_2.txt", std::string(1022, 'y') + "\r\nz1\n");
  lines = read_text_lines(dir.file("f_2.txt"));
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<std::string>{std::string(1022, 'y'), "z1"}));
}

TEST(ReadTextLines, AgreesWithAPlainReadingOnLargeFiles) {
  // Files larger than the reader's buffer, dense in CR, LF, NUL and TAB, so that
  // pieces, CR LF pairs and NULs fall across every kind of boundary.
  temp_dir dir;
  std::mt19937 random(31);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(static_cast<size_t>(random() % 70000), ' ');
    int line_rate = 1 + static_cast<int>(random() % 3000);
    for (char& c : bytes) {
      uint32_t pick = random() % static_cast<uint32_t>(line_rate + 8);
      c = pick == 0   ? '\n'
          : pick == 1 ? '\r'
          : pick == 2 ? '\0'
          : pick == 3 ? '\t'
                      : static_cast<char>('a' + pick % 26);
    }
    write_text(dir.path() / "big_1.txt", bytes);
    auto lines = read_text_lines(dir.file("big_1.txt"));
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(*lines, bank_test::model_text_lines(bytes)) << "round " << round;
    // The same bytes in memory, as tavik-build assembles them, split the same way.
    ASSERT_EQ(split_text_lines(bytes), *lines) << "round " << round;
  }
}

TEST(ReadTextLines, UnreadableFiles) {
  temp_dir dir;
  EXPECT_EQ(read_text_lines(dir.file("missing_1.txt")).error(), "cannot open the file");
  std::filesystem::create_directory(dir.path() / "folder_1.txt");
  EXPECT_EQ(read_text_lines(dir.file("folder_1.txt")).error(), "cannot read the file");
}

TEST_F(BankTest, LoadsACompilerRoutine) {
  temp_dir dir;
  write_text(dir.path() / "hero_012.txt", lines_text(SMALL_ROUTINE));
  load_outcome report = unknown_lines{};
  EXPECT_EQ(load(dir.file("hero_012.txt"), &report), "");
  ASSERT_TRUE(report.has_value());
  auto list = records();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->sprite_index, 12);
  // 51 bytes in the file's summary, less the CLC of the first line.
  ASSERT_EQ(list[0]->code_size, 50);
  EXPECT_EQ(list[0]->code, SMALL_ROUTINE_CODE);
  // The record holds the routine's bytes and no more: the store keeps every routine at once.
  EXPECT_EQ(list[0]->code.capacity(), 50u);
}

TEST_F(BankTest, CarriageReturnLineEndsLoadTheSameCode) {
  temp_dir dir;
  std::string text;
  for (const std::string& line : SMALL_ROUTINE) text += line + "\r\n";
  write_text(dir.path() / "hero_001.txt", text);
  EXPECT_EQ(load(dir.file("hero_001.txt")), "");
  auto list = records();
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0]->code_size, 50);
  EXPECT_EQ(std::vector<uint8_t>(list[0]->code.begin(), list[0]->code.begin() + 50),
            SMALL_ROUTINE_CODE);
}

TEST_F(BankTest, RecordsFollowTheLoadingOrder) {
  temp_dir dir;
  write_text(dir.path() / "a_5.txt", "\tRTL\t\n");
  write_text(dir.path() / "b_2.txt", "\tCLI\t\n\tRTL\t\n");
  load(dir.file("a_5.txt"));
  load(dir.file("b_2.txt"));
  auto list = records();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->sprite_index, 5);
  EXPECT_EQ(list[0]->code_size, 1);
  EXPECT_EQ(list[1]->sprite_index, 2);
  EXPECT_EQ(list[1]->code_size, 2);
}

TEST_F(BankTest, NameFailuresAddNothing) {
  temp_dir dir;
  for (const std::string name : {"hero.txt", "hero_12", "hero_-3.txt"}) {
    write_text(dir.path() / name, lines_text(SMALL_ROUTINE));
    load_outcome report = unknown_lines{};
    EXPECT_EQ(load(dir.file(name), &report), name_message(dir.file(name)));
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().fault, load_fault::sprite_index);
  }
  EXPECT_TRUE(records().empty());
}

TEST_F(BankTest, UnreadableFilesAddNothing) {
  temp_dir dir;
  std::filesystem::create_directory(dir.path() / "folder_3.txt");
  for (const std::string name : {"missing_1.txt", "folder_3.txt"}) {
    load_outcome report = unknown_lines{};
    EXPECT_EQ(load(dir.file(name), &report), load_message(dir.file(name)));
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().fault, load_fault::cannot_load);
  }
  EXPECT_TRUE(records().empty());
}

TEST_F(BankTest, FilesWithoutCodeAreRefused) {
  // A routine of no byte would share its entry with the next one, which Draw would run for it.
  temp_dir dir;
  write_text(dir.path() / "empty_1.txt", "");
  write_text(dir.path() / "labels_2.txt", "Spr_002\tCLC\t\t; 0x0\n*--\t\t\n\t\t\n\n\n");
  for (const std::string name : {"empty_1.txt", "labels_2.txt"}) {
    load_outcome report = unknown_lines{};
    EXPECT_EQ(load(dir.file(name), &report),
              "  Error : Impossible to load Source file '" + dir.file(name) + "'.\n");
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().fault, load_fault::cannot_load);
  }
  EXPECT_TRUE(records().empty());
}

TEST_F(BankTest, UnknownLinesAreReportedAndSkipped) {
  temp_dir dir;
  write_text(dir.path() / "bad_4.txt",
             "\tSEI\t\n\t\t\t; comment only\n\tNOP\t\n\tPEA\t#$1234\n\tRTL\t\n");
  load_outcome report = unknown_lines{};
  EXPECT_EQ(load(dir.file("bad_4.txt"), &report),
            "  Error : Unknown Source Code Line '\t\t\t; comment only'.\n"
            "  Error : Unknown Source Code Line '\tNOP\t'.\n"
            "  Error : Unknown Source Code Line '\tPEA\t#$1234'.\n");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report,
            (std::vector<std::string>{"\t\t\t; comment only", "\tNOP\t", "\tPEA\t#$1234"}));
  auto list = records();
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0]->code_size, 2);
  EXPECT_EQ(list[0]->code[0], 0x78);
  EXPECT_EQ(list[0]->code[1], 0x6B);
}

TEST_F(BankTest, AVeryLongLineIsReadInPieces) {
  temp_dir dir;
  // A line of 10,000 characters whose pieces begin with a TAB: each piece is a
  // line of its own to the assembler, and is rejected whole.
  std::string piece = "\tPHA\t" + std::string(LINE_PIECE_LENGTH - 5, 'z');
  std::string long_line;
  while (long_line.size() + piece.size() <= 10000) long_line += piece;
  long_line += std::string(10000 - long_line.size(), 'z');
  write_text(dir.path() / "long_5.txt", "\tSEI\t\n" + long_line + "\n\tRTL\t\n");
  std::string output = load(dir.file("long_5.txt"));
  EXPECT_EQ(output, "");  // PHA ignores its operand, however long
  auto list = records();
  ASSERT_EQ(list.size(), 1u);
  // SEI, 9 PHA pieces, the last piece (not beginning with a TAB), RTL.
  EXPECT_EQ(list[0]->code_size, 1 + 9 + 1);
}

TEST_F(BankTest, BinaryGarbageDoesNoHarm) {
  temp_dir dir;
  std::mt19937 random(1234);
  size_t loaded = 0;
  for (int round = 0; round < 20; ++round) {
    std::vector<uint8_t> bytes(static_cast<size_t>(random() % 20000));
    for (uint8_t& byte : bytes) {
      // Plenty of TABs and line breaks, so that many garbage lines reach the table.
      uint32_t pick = random() % 16;
      byte = pick == 0 ? '\t' : pick == 1 ? '\n' : static_cast<uint8_t>(random());
    }
    std::string name = "garbage_" + std::to_string(round) + ".bin";
    write_bytes(dir.path() / name, bytes);
    load_outcome report = unknown_lines{};
    load(dir.file(name), &report);
    // Garbage that assembles into nothing is refused, as any file without code.
    EXPECT_TRUE(report || report.error().fault != load_fault::sprite_index);
    if (report) ++loaded;
  }
  auto list = records();
  ASSERT_EQ(list.size(), loaded);
  for (const sprite_code* record : list) {
    EXPECT_GT(record->code_size, 0);
    EXPECT_LE(record->code_size, BANK_SIZE);
  }
}

TEST_F(BankTest, CodePastTheBufferIsRefusedWhole) {
  temp_dir dir;
  // 16384 long stores are exactly 65536 bytes: they fill the buffer and load.
  std::string full;
  for (int i = 0; i < 16384; ++i) full += "\tSTAL\t$E1C068\n";
  write_text(dir.path() / "full_1.txt", full);
  load_outcome report = unknown_lines{};
  EXPECT_EQ(load(dir.file("full_1.txt"), &report), "");
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]->code_size, BANK_SIZE);
  EXPECT_EQ(records()[0]->code[BANK_SIZE - 1], 0xE1);

  // One byte more, and the file is refused with nothing added.
  write_text(dir.path() / "over_2.txt", full + "\tRTL\t\n");
  EXPECT_EQ(load(dir.file("over_2.txt"), &report), load_message(dir.file("over_2.txt")));
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().fault, load_fault::cannot_load);
  EXPECT_EQ(records().size(), 1u);
}

TEST(AssembleCode, ARoutinePastABankIsRefusedWithTheSizeOfAllItsLines) {
  std::vector<std::string> lines = {"\tNOP\t"};
  for (int i = 0; i < 16384; ++i) lines.push_back("\tSTAL\t$E1C068");
  lines.insert(lines.end(), {"\tRTL\t", "\tFOO\t", "\tSTAL\t$E1C068"});
  const outcome<assembled_code, assembly_failure> assembled = assemble_code(lines, 3);
  ASSERT_FALSE(assembled.has_value());
  EXPECT_EQ(assembled.error().fault, assembly_fault::past_bank_size);
  EXPECT_EQ(assembled.error().code_size, BANK_SIZE + 1 + 4);
  // The assembly stops at the line that passes the bank: only the lines before are reported.
  EXPECT_EQ(assembled.error().unknown, unknown_lines{"\tNOP\t"});
}

TEST(AssembleCode, UnknownLinesComeWithTheRecordOrTheFault) {
  const outcome<assembled_code, assembly_failure> assembled =
      assemble_code({"Spr_007\tCLC\t\t; 4x1", "\tSEI\t", "\tNOP\t", "\tRTL\t", "\tXYZ"}, 7);
  ASSERT_TRUE(assembled.has_value());
  EXPECT_EQ(assembled->unknown, (unknown_lines{"\tNOP\t", "\tXYZ"}));
  ASSERT_NE(assembled->record, nullptr);
  EXPECT_EQ(assembled->record->sprite_index, 7);
  EXPECT_EQ(assembled->record->code, (std::vector<uint8_t>{0x78, 0x6B}));
  EXPECT_EQ(assembled->record->code_size, 2);

  const outcome<assembled_code, assembly_failure> empty =
      assemble_code({"Spr_008\tCLC\t\t; 0x0", "\tNOP\t"}, 8);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().fault, assembly_fault::no_instruction);
  EXPECT_EQ(empty.error().unknown, unknown_lines{"\tNOP\t"});
}

TEST_F(BankTest, BankReportsTheLinesBeforeARoutineTooLongForABank) {
  temp_dir dir;
  std::string text = "\tNOP\t\n";
  for (int i = 0; i < 16385; ++i) text += "\tSTAL\t$E1C068\n";
  write_text(dir.path() / "over_3.txt", text + "\tBAD\t\n");
  EXPECT_EQ(load(dir.file("over_3.txt")), "  Error : Unknown Source Code Line '\tNOP\t'.\n" +
                                              load_message(dir.file("over_3.txt")));
  EXPECT_TRUE(records().empty());
}

}  // namespace
