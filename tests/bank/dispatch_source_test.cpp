// The dispatch source, byte for byte: its header lines, both tables with their
// continuation lines, the stubs, and the files it cannot write.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "bank/bank.h"
#include "bank/bank_command.h"
#include "bank_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using bank_test::add_record;
using bank_test::BankTest;
using bank_test::printed;
using tavik_test::read_text;
using tavik_test::temp_dir;

// Sets by hand the two fields the tables are written from, so a test can choose any placement
// without running a packing.
void place(sprite_code* record, int32_t bank, int32_t relative) {
  record->bank_number = bank;
  record->relative_number = relative;
}

// Writes the source silently, as every lower layer must, and gives its text.
std::string write_source(const temp_dir& dir, int nb_bank, const std::string& name = "Hero") {
  // Declared outside the lambda because `printed` gives back only the captured text; the outcome
  // comes out through the reference capture.
  outcome<void, unwritten_source> report;
  EXPECT_EQ(printed([&] { report = write_dispatch_source(name, dir.file("*.txt"), nb_bank); }), "");
  EXPECT_TRUE(report.has_value());
  EXPECT_EQ(printed([&] { print_dispatch_report(report); }), "");
  // Only the folder of the "*.txt" path counts here: the file name is the object name plus
  // "Src.txt".
  return read_text(dir.path() / (name + "Src.txt"));
}

// Follows each stub's JSL: PHK and PLB make the stub's own program bank the data bank again before
// RTS. The blank line ends every stub, the last one included.
const std::string STUB_TAIL = "\tPHK\n\tPLB\n\tRTS\n\n";
const std::string CLOSING = "*------------------------------------------------\n";

TEST_F(BankTest, NoRecordAtAll) {
  temp_dir dir;
  // The upper bound is the record count minus one, so no records give -1, printed as $FFFFFFFF.
  // The stubs follow the bank count instead, so one still appears.
  EXPECT_EQ(write_source(dir, 1),
            "DrawHero\tASL\t\t; A=Sprite Number ($0000-$FFFFFFFF)\n"
            "\tTAX\t\t; Y=Target Screen Address ($2000-$9D00)\n"
            "\tLDA\tHeroNum,X\t; Relative Sprite Number Table\n"
            "\tJMP\t(HeroBank,X)\t; Bank Number Table\n"
            "\n"
            "HeroNum\tHEX\t\n\n"
            "HeroBank\tDA\t\n\n"
            "HeroBank00\tJSL\t$AA0000\n" +
                STUB_TAIL + CLOSING);
}

TEST_F(BankTest, NineRecordsContinueBothTables) {
  temp_dir dir;
  // Alternating banks show that the bank table keeps record order and is not grouped by bank.
  for (int i = 0; i < 9; ++i) place(add_record(i, 1), i % 2, i);
  // Relative numbers of 258 and 4660 show the byte swap beyond the low byte.
  place(add_record(9, 1), 1, 258);
  // 4660 is $1234 and is written 3412; 258 is $0102 and is written 0201.
  place(add_record(10, 1), 0, 4660);
  // Eleven records fill one row of eight and a second of three, and the highest sprite number is
  // 10, or $000A.
  EXPECT_EQ(write_source(dir, 2),
            "DrawHero\tASL\t\t; A=Sprite Number ($0000-$000A)\n"
            "\tTAX\t\t; Y=Target Screen Address ($2000-$9D00)\n"
            "\tLDA\tHeroNum,X\t; Relative Sprite Number Table\n"
            "\tJMP\t(HeroBank,X)\t; Bank Number Table\n"
            "\n"
            "HeroNum\tHEX\t0000,0100,0200,0300,0400,0500,0600,0700\n"
            "\tHEX\t0800,0201,3412\n\n"
            "HeroBank\tDA\tHeroBank00,HeroBank01,HeroBank00,HeroBank01,HeroBank00,"
            "HeroBank01,HeroBank00,HeroBank01\n"
            "\tDA\tHeroBank00,HeroBank01,HeroBank00\n\n"
            "HeroBank00\tJSL\t$AA0000\n" +
                STUB_TAIL + "HeroBank01\tJSL\t$AA0000\n" + STUB_TAIL + CLOSING);
}

// Eight is the exact row size, where a continuation row with no entries could slip in.
TEST_F(BankTest, EightRecordsMakeOneLinePerTable) {
  temp_dir dir;
  for (int i = 0; i < 8; ++i) place(add_record(i, 1), 0, i);
  std::string text = write_source(dir, 1, "S");
  EXPECT_NE(text.find("SNum\tHEX\t0000,0100,0200,0300,0400,0500,0600,0700\n\nSBank\tDA\t"),
            std::string::npos);
  EXPECT_NE(text.find("SBank00,SBank00\n\nSBank00\tJSL"), std::string::npos);
  // A first row starts with its label, so a tab right after a newline marks a continuation.
  EXPECT_EQ(text.find("\n\tHEX"), std::string::npos);
  EXPECT_EQ(text.find("\n\tDA"), std::string::npos);
}

TEST_F(BankTest, UnplacedRecordsAndManyBanks) {
  temp_dir dir;
  place(add_record(0, 1), -1, 0);
  place(add_record(1, 1), 100, 0);
  // Banks count from 0, so 101 of them end at HeroBank100. Numbers are padded to two digits and
  // grow beyond that, while -1 is written as it stands.
  std::string text = write_source(dir, 101);
  EXPECT_NE(text.find("HeroBank\tDA\tHeroBank-1,HeroBank100\n\n"), std::string::npos);
  EXPECT_NE(text.find("HeroBank09\tJSL\t$AA0000\n"), std::string::npos);
  EXPECT_NE(text.find("HeroBank100\tJSL\t$AA0000\n" + STUB_TAIL + CLOSING), std::string::npos);
  EXPECT_EQ(text.find("HeroBank101"), std::string::npos);
}

TEST_F(BankTest, NoBankAfterAFailedPackingNamesNoStub) {
  temp_dir dir;
  place(add_record(0, 1), -1, 0);
  std::string text = write_source(dir, 0);
  EXPECT_EQ(text.find("\tJSL\t"), std::string::npos);
  // The two characters before the closing rule are the newlines that end the bank table, so
  // nothing stands between them.
  EXPECT_EQ(text.substr(text.size() - CLOSING.size() - 2), "\n\n" + CLOSING);
}

TEST_F(BankTest, SourceReplacesAnOldOneAndGoesBesideThePath) {
  temp_dir dir;
  // Longer than the new source, which has no lowercase x, so any old tail left behind would show.
  tavik_test::write_text(dir.path() / "HeroSrc.txt", std::string(5000, 'x'));
  EXPECT_EQ(write_source(dir, 1).find('x'), std::string::npos);

  fs::path previous = fs::current_path();
  // A pattern without a folder resolves against the current directory. That setting is
  // process-wide, so it is put back before the checks.
  fs::current_path(dir.path());
  outcome<void, unwritten_source> report = write_dispatch_source("Here", "hero_*.txt", 1);
  fs::current_path(previous);
  EXPECT_TRUE(report.has_value());
  EXPECT_TRUE(fs::exists(dir.path() / "HereSrc.txt"));
}

TEST_F(BankTest, UnwritableSourceIsReportedAndLeavesWhatWasThere) {
  temp_dir dir;
  add_record(0, 1);
  // /dev/full opens normally but refuses the data, so this case fails while writing; the directory
  // below already fails on opening.
  fs::create_symlink("/dev/full", dir.path() / "FullSrc.txt");
  fs::create_directory(dir.path() / "DirSrc.txt");
  for (const std::string name : {"Full", "Dir"}) {
    std::string file = dir.file(name + "Src.txt");
    outcome<void, unwritten_source> report;
    EXPECT_EQ(printed([&] { report = write_dispatch_source(name, dir.file("*.txt"), 1); }), "");
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().file_path, file);
    EXPECT_EQ(printed([&] { print_dispatch_report(report); }),
              "  Error : Impossible to create Source file '" + file + "'.\n");
  }
  // A cleanup that deleted or replaced the target after the failure would lose the link.
  EXPECT_EQ(fs::read_symlink(dir.path() / "FullSrc.txt"), "/dev/full");
  EXPECT_TRUE(fs::is_directory(dir.path() / "DirSrc.txt"));
  // Just the link and the directory remain, so no partial or temporary file was left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
