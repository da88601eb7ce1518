// BANK run by the built program in a scratch folder: its messages, the bank
// file and the dispatch source, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::read_bytes;
using tavik_test::read_text;
using tavik_test::run_tavik;
using tavik_test::temp_dir;
using tavik_test::write_text;

const std::string BANNER = "Tavik v1.0\n";

// BANK prints this before it tries the file, so the expected output holds it for files that then
// fail to load as well.
std::string loading(const std::string& path) {
  return "  - Loading source file : '" + path + "'\n";
}

// A name without a sprite number ends the loading: d_3 and e_4 get no loading message and no place
// in the bank. What was loaded before it is still packed, and the exit status stays 0.
TEST(BankCommand, StopsAtTheFirstFailureAndPacksWhatItLoaded) {
  temp_dir dir;
  // The line with a label adds no bytes, so this file comes to SEI and RTL, 78 6B.
  write_text(dir.path() / "a_0.txt", "Spr_000\tCLC\t\t; x\n\tSEI\t\n\tRTL\t\n");
  // The CR LF line ends must leave no trace in the bytes, and the capital B checks that the files
  // are taken in order regardless of letter case.
  write_text(dir.path() / "B_1.txt", "\tPHX\t\r\n\tPHY\t\r\n\tRTL\t\r\n");
  write_text(dir.path() / "c.txt", "\tRTL\t\n");
  write_text(dir.path() / "d_3.txt", "\tRTL\t\n");
  write_text(dir.path() / "e_4.txt", "\tRTL\t\n");
  auto result = run_tavik({"BANK", "*.txt", "Hero", "ignored"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, BANNER + loading("a_0.txt") + loading("B_1.txt") + loading("c.txt") +
                            "  Error : Impossible to extract Sprite Index number from Source "
                            "file name 'c.txt'.\n");
  // B_1 (3 bytes) is placed first and ends the bank; a_0 (2 bytes) follows the table.
  EXPECT_EQ(read_bytes(dir.path() / "Hero00.bin"),
            (std::vector<uint8_t>{0x4B, 0xAB, 0x0A, 0xAA, 0x7C, 0x09, 0x00, 0x00, 0x00, 0x0F, 0x00,
                                  0x0D, 0x00, 0x78, 0x6B, 0xDA, 0x5A, 0x6B}));
  EXPECT_FALSE(fs::exists(dir.path() / "Hero01.bin"));
  // HeroNum holds words with the low byte first, so 0100 gives sprite 0 the relative number 1 and
  // 0000 gives sprite 1 the number 0. Number 1 selects the second word of the bank's table, $000D:
  // 9 bytes of entry code plus two 2-byte table words, where the code of a_0 starts.
  EXPECT_EQ(read_text(dir.path() / "HeroSrc.txt"),
            "DrawHero\tASL\t\t; A=Sprite Number ($0000-$0001)\n"
            "\tTAX\t\t; Y=Target Screen Address ($2000-$9D00)\n"
            "\tLDA\tHeroNum,X\t; Relative Sprite Number Table\n"
            "\tJMP\t(HeroBank,X)\t; Bank Number Table\n"
            "\n"
            "HeroNum\tHEX\t0100,0000\n"
            "\n"
            "HeroBank\tDA\tHeroBank00,HeroBank00\n"
            "\n"
            "HeroBank00\tJSL\t$AA0000\n"
            "\tPHK\n"
            "\tPLB\n"
            "\tRTS\n"
            "\n"
            "*------------------------------------------------\n");
}

// With no sprite loaded the bank is just its 9 bytes of entry code. The last sprite number in the
// header is the count less one, so a count of 0 shows as $FFFFFFFF. Both outputs go to the folder
// of the source path.
TEST(BankCommand, AMissingFileStillWritesAnEmptyBankAndSource) {
  temp_dir dir;
  fs::create_directory(dir.path() / "sub");
  auto result = run_tavik({"bank", "sub/hero_5.txt", "Obj"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, BANNER + loading("sub/hero_5.txt") +
                            "  Error : Impossible to load Source file 'sub/hero_5.txt'.\n");
  EXPECT_EQ(read_bytes(dir.path() / "sub" / "Obj00.bin").size(), 9u);
  std::string source = read_text(dir.path() / "sub" / "ObjSrc.txt");
  EXPECT_EQ(source.substr(0, source.find('\n')),
            "DrawObj\tASL\t\t; A=Sprite Number ($0000-$FFFFFFFF)");
}

TEST(BankCommand, UnwritableOutputsAreReported) {
  temp_dir dir;
  write_text(dir.path() / "a_0.txt", "\tRTL\t\n");
  // A folder that already has the output's name makes creating the file fail. The second message
  // shows that the source is still attempted after the bank has failed.
  fs::create_directory(dir.path() / "Hero00.bin");
  fs::create_directory(dir.path() / "HeroSrc.txt");
  auto result = run_tavik({"BANK", "a_0.txt", "Hero"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, BANNER + loading("a_0.txt") +
                            "  Error : Impossible to create Bank file 'Hero00.bin'.\n"
                            "  Error : Impossible to create Source file 'HeroSrc.txt'.\n");
}

TEST(BankCommand, EveryReportComesInItsPlace) {
  temp_dir dir;
  std::string long_stores;
  // Each STAL takes 4 bytes, so this is 65524 bytes, and one RTL makes 65525. With 9 bytes of
  // entry code and a 2-byte table word, such a sprite alone would bring a bank to 65536 bytes,
  // which is already refused.
  for (int i = 0; i < 16381; ++i) long_stores += "\tSTAL\t$E1C068\n";
  write_text(dir.path() / "a_0.txt", "\tSEI\t\n\tNOP\t\n\tRTL\t\n");
  // 65525 bytes: loaded, but too large for any bank.
  write_text(dir.path() / "b_1.txt", "\tXYZ\t\n" + long_stores + "\tRTL\t\n");
  // Past the 65536 bytes of a record: its unknown line first, then the refusal.
  write_text(dir.path() / "c_2.txt", "\tBAD\t1\n" + long_stores + long_stores);
  // Not reached, because the refusal of c_2 ends the loading.
  write_text(dir.path() / "d_3.txt", "\tRTL\t\n");
  fs::create_directory(dir.path() / "Hero01.bin");
  auto result = run_tavik({"BANK", "*.txt", "Hero"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, BANNER + loading("a_0.txt") +
                            "  Error : Unknown Source Code Line '\tNOP\t'.\n" + loading("b_1.txt") +
                            "  Error : Unknown Source Code Line '\tXYZ\t'.\n" + loading("c_2.txt") +
                            "  Error : Unknown Source Code Line '\tBAD\t1'.\n"
                            "  Error : Impossible to load Source file 'c_2.txt'.\n"
                            "  Error : Impossible to create Bank file 'Hero01.bin'.\n"
                            "  Error : No room in any Bank for the code of Sprite Index 1 (65525 "
                            "bytes).\n");
  // Entry code, one table word, then SEI and RTL: the unknown NOP line is reported but adds no
  // byte and does not stop its file.
  EXPECT_EQ(read_bytes(dir.path() / "Hero00.bin").size(), 9u + 2 + 2);
  // Sprite 1 found no bank, and its table entry carries the bank number -1.
  EXPECT_NE(read_text(dir.path() / "HeroSrc.txt").find("HeroBank\tDA\tHeroBank00,HeroBank-1\n"),
            std::string::npos);
}

// Draw numbers are positions in the order of sprite numbers. In the first case position 2 holds
// sprite 3; in the second the numbers sort as 0, 1, 1, 2, so position 2 holds the second 1. Both
// part at 2 and can share the tail.
TEST(BankCommand, WarnsWhereTheDrawNumbersPartFromTheFileNumbers) {
  const std::string tail =
      ": from Draw number 2 on, the Draw numbers are not the numbers in the file names.\n";
  const struct {
    std::vector<std::string> files;
    std::string warning;
  } cases[] = {
      {{"s_0.txt", "s_1.txt", "s_3.txt", "s_4.txt"},
       "  Warning : No code file has the sprite number 2" + tail},
      {{"s_0.txt", "s_1.txt", "s_2.txt", "t_1.txt"},
       "  Warning : Two code files have the sprite number 1" + tail},
      {{"s_0.txt", "s_1.txt", "s_2.txt"}, ""},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    std::string expected = BANNER;
    // The files of a case are listed in the order BANK loads them, since the expected messages are
    // built in the same pass.
    for (const std::string& file : c.files) {
      write_text(dir.path() / file, "\tRTL\t\n");
      expected += loading(file);
    }
    auto result = run_tavik({"BANK", "*.txt", "Hero"}, dir.path());
    EXPECT_EQ(result.out, expected + c.warning);
  }
}

TEST(BankCommand, ACodeFileWithoutAnInstructionStopsTheLoading) {
  temp_dir dir;
  write_text(dir.path() / "a_0.txt", "\tRTL\t\n");
  // Only a line that begins with a TAB counts as an instruction, so this file yields no code.
  write_text(dir.path() / "b_1.txt", "Spr_001\tCLC\t\t; nothing else\n");
  write_text(dir.path() / "c_2.txt", "\tRTL\t\n");
  auto result = run_tavik({"BANK", "*.txt", "Hero"}, dir.path());
  EXPECT_EQ(result.out, BANNER + loading("a_0.txt") + loading("b_1.txt") +
                            "  Error : Impossible to load Source file 'b_1.txt'.\n");
  // Only a_0 is in the bank: entry code, one table word and its RTL.
  EXPECT_EQ(read_bytes(dir.path() / "Hero00.bin").size(), 9u + 2 + 1);
}

}  // namespace
