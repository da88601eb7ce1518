// The bank packer: first fit over the regular banks and the overflow bank,
// the bank file layout byte by byte, and every way writing can fail.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <random>

#include "bank/bank.h"
#include "bank/bank_command.h"
#include "bank_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using bank_test::add_record;
using bank_test::BankTest;
using bank_test::printed;
using bank_test::records;
using tavik_test::read_bytes;
using tavik_test::temp_dir;

// The nine bytes expected at the start of every bank file. The table of two-byte offsets follows
// directly, so the 9 in the size and offset checks below is the length of this vector.
const std::vector<uint8_t> HEADER = {0x4B, 0xAB, 0x0A, 0xAA, 0x7C, 0x09, 0x00, 0x00, 0x00};

// The packer's report, and the same report as BANK prints it.
struct pack_result {
  bank_outcome report = bank_report{};
  std::string output;
};

// Packs silently, as every lower layer must; the report's text comes from BANK's printer.
pack_result pack(const std::string& path, const std::string& name = "Hero") {
  // The sort reorders the store's own list, largest routine first, and the packer takes the
  // records in that order. This is why records() called after pack() gives positions in packing
  // order, not in order of adding.
  sort_sprite_code(compare_code_size);
  pack_result result;
  // The lambda stores the report by reference because printed() hands back only the captured text.
  EXPECT_EQ(printed([&] { result.report = build_banks(path, name); }), "");
  result.output = printed([&] { print_bank_report(result.report); });
  return result;
}

// Only the folder of this path matters to the packer: the bank files are named after `name`, so
// "*.txt" never has to match anything.
pack_result pack(const temp_dir& dir) { return pack(dir.file("*.txt")); }

// Reads a 16-bit value, low byte first: 0x73 0x00 gives 115. There is no bounds check, so callers
// establish the file's size beforehand.
uint16_t word_at(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Checks one bank file against the records that the packer says it holds.
void expect_bank_holds(const std::vector<uint8_t>& file, const std::vector<sprite_code*>& all,
                       int bank) {
  // A record that found no room has bank number -1 and is therefore held by no bank.
  std::vector<const sprite_code*> held;
  for (const sprite_code* record : all) {
    if (record->bank_number == bank) held.push_back(record);
  }
  // Table entry r belongs to the record with relative number r, so the records are put in that
  // order before they are compared with the table.
  std::sort(held.begin(), held.end(), [](const sprite_code* a, const sprite_code* b) {
    return a->relative_number < b->relative_number;
  });
  size_t n = held.size();
  size_t code_total = 0;
  for (size_t r = 0; r < n; ++r) {
    // Relative numbers must run 0, 1, 2... within a bank; a gap or a duplicate stops the check
    // here.
    ASSERT_EQ(held[r]->relative_number, static_cast<int32_t>(r));
    code_total += static_cast<size_t>(held[r]->code_size);
  }
  // Header, one two-byte entry per routine, then the code. These assertions come before the reads
  // below, which index the file without checks. A failure leaves only this helper; the calling
  // test goes on.
  ASSERT_EQ(file.size(), 9 + 2 * n + code_total);
  // 65535 bytes at most, so that each offset fits its 16-bit entry.
  ASSERT_LE(file.size(), 65535u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 9), HEADER);
  // The routine placed last comes first, right behind the table; the first ends the file.
  size_t expected_offset = file.size();
  // Walks back from the end of the file. With sizes 100, 60 and 40 in a file of 215 bytes, the
  // offsets are 115, 55 and 15.
  for (size_t r = 0; r < n; ++r) {
    expected_offset -= static_cast<size_t>(held[r]->code_size);
    uint16_t offset = word_at(file, 9 + 2 * r);
    EXPECT_EQ(offset, expected_offset) << "bank " << bank << " entry " << r;
    EXPECT_TRUE(std::equal(held[r]->code.begin(), held[r]->code.begin() + held[r]->code_size,
                           file.begin() + offset));
  }
  // The last step must land right behind the table, which proves that no unused byte lies between
  // table and code.
  EXPECT_EQ(expected_offset, 9 + 2 * n);
}

TEST_F(BankTest, NoRecordGivesOneHeaderOnlyBank) {
  temp_dir dir;
  pack_result result = pack(dir);
  ASSERT_TRUE(result.report.has_value());
  EXPECT_EQ(result.report->nb_bank, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(read_bytes(dir.path() / "Hero00.bin"), HEADER);
  EXPECT_FALSE(fs::exists(dir.path() / "Hero01.bin"));
}

TEST_F(BankTest, ThreeRoutinesInOneBank) {
  temp_dir dir;
  add_record(1, 40);
  add_record(2, 100);
  add_record(3, 60);
  pack_result result = pack(dir);
  EXPECT_EQ(result.report->nb_bank, 1);
  std::vector<uint8_t> file = read_bytes(dir.path() / "Hero00.bin");
  // 9 + 3 * 2 + 200 bytes of code.
  ASSERT_EQ(file.size(), 215u);
  EXPECT_EQ(word_at(file, 9), 115);  // the 100 bytes, placed first, end the file
  EXPECT_EQ(word_at(file, 11), 55);  // the 60 bytes
  EXPECT_EQ(word_at(file, 13), 15);  // the 40 bytes follow the table
  expect_bank_holds(file, records(), 0);
  EXPECT_EQ(records()[0]->sprite_index, 2);
  EXPECT_EQ(records()[0]->relative_number, 0);
  EXPECT_EQ(records()[2]->relative_number, 2);
}

struct packing_case {
  std::vector<int32_t> sizes;
  int nb_bank;
  std::vector<int32_t> bank_of;  // by position after the size sort
  std::string output;
};

// A lone routine can have 65524 bytes, as 9 + 2 + 65524 = 65535; one byte more is refused, and
// both banks are still written with just a header. In the mixed case 40000 brings bank 0 to 40011,
// 30000 does not fit and opens bank 1, then 20000 and 5000 go back to bank 0, ending at 65015.
TEST_F(BankTest, FirstFitOverRegularAndOverflowBanks) {
  const std::vector<packing_case> cases = {
      {{65524}, 1, {0}, ""},
      {{65525},
       2,
       {-1},
       "  Error : No room in any Bank for the code of Sprite Index 0 (65525 bytes).\n"},
      {{32768, 32768}, 2, {0, 1}, ""},
      {{40000, 40000, 40000}, 3, {0, 1, 2}, ""},
      {{33000, 33000, 33000, 33000, 33000, 33000},
       5,
       {0, 1, 2, 3, 4, -1},
       "  Error : No room in any Bank for the code of Sprite Index 5 (33000 bytes).\n"},
      // First fit goes on past a routine that does not fit.
      {{40000, 30000, 20000, 5000}, 2, {0, 1, 0, 0}, ""},
      // Routines of nothing fit wherever one byte is free.
      {{65524, 0, 0}, 2, {0, 1, 1}, ""},
  };
  for (const packing_case& c : cases) {
    temp_dir dir;
    store(STORE_FREE_SPRITE_CODE);
    // The sizes are listed in descending order, so the sort leaves them in place and the sprite
    // index equals the position used in `bank_of` and in the messages.
    for (size_t i = 0; i < c.sizes.size(); ++i) add_record(static_cast<int32_t>(i), c.sizes[i]);
    pack_result result = pack(dir);
    ASSERT_TRUE(result.report.has_value());
    EXPECT_EQ(result.report->nb_bank, c.nb_bank) << c.sizes.size();
    EXPECT_EQ(result.output, c.output);
    std::vector<sprite_code*> list = records();
    ASSERT_EQ(list.size(), c.bank_of.size());
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->bank_number, c.bank_of[i]) << i;
    for (int bank = 0; bank < c.nb_bank; ++bank) {
      expect_bank_holds(read_bytes(bank_file_name(dir.file("*.txt"), "Hero", bank)), list, bank);
    }
    // The bank count is also the first unused number, so no file may exist under it.
    EXPECT_FALSE(fs::exists(bank_file_name(dir.file("*.txt"), "Hero", c.nb_bank)));
  }
}

TEST_F(BankTest, RandomBatchesKeepTheLayout) {
  // A fixed seed repeats the same batches on every run.
  std::mt19937 random(99);
  for (int round = 0; round < 8; ++round) {
    temp_dir dir;
    store(STORE_FREE_SPRITE_CODE);
    int count = 1 + static_cast<int>(random() % 300);
    for (int i = 0; i < count; ++i) {
      // About one routine in eight may reach 29999 bytes, the others stay below 2500. All are far
      // under the limit for one bank, so the checks below can demand that every record is placed.
      int32_t size = random() % 8 == 0 ? static_cast<int32_t>(random() % 30000)
                                       : static_cast<int32_t>(random() % 2500);
      add_record(i, size);
    }
    pack_result result = pack(dir);
    ASSERT_TRUE(result.report.has_value());
    std::vector<sprite_code*> list = records();
    for (int bank = 0; bank < result.report->nb_bank; ++bank) {
      expect_bank_holds(read_bytes(bank_file_name(dir.file("*.txt"), "Hero", bank)), list, bank);
    }
    for (const sprite_code* record : list) {
      EXPECT_GE(record->bank_number, 0);
      EXPECT_LT(record->bank_number, result.report->nb_bank);
    }
  }
}

TEST_F(BankTest, BankNumbersPastNinetyNine) {
  temp_dir dir;
  // Each routine fills a whole bank, and its bytes all equal its index, so the code found in a
  // file tells which record went there.
  for (int i = 0; i < 101; ++i) add_record(i, 65524, i);
  pack_result result = pack(dir);
  EXPECT_EQ(result.report->nb_bank, 101);
  EXPECT_TRUE(fs::exists(dir.path() / "Hero09.bin"));
  EXPECT_TRUE(fs::exists(dir.path() / "Hero99.bin"));
  std::vector<uint8_t> last = read_bytes(dir.path() / "Hero100.bin");
  ASSERT_EQ(last.size(), 65535u);
  // Byte 11 is the first code byte, behind the header and a single table entry. Bank 100 must hold
  // record 100.
  EXPECT_EQ(last[11], 100);
}

TEST_F(BankTest, BankFilesGoBesideThePath) {
  temp_dir dir;
  fs::create_directory(dir.path() / "sub");
  add_record(0, 10);
  pack((dir.path() / "sub" / "hero_*.txt").string(), "Obj");
  EXPECT_TRUE(fs::exists(dir.path() / "sub" / "Obj00.bin"));

  // A path without a folder writes into the current folder.
  fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it is put back before the checks and
  // before the temporary folder goes away.
  fs::current_path(dir.path());
  pack("hero_*.txt", "Here");
  fs::current_path(previous);
  EXPECT_EQ(read_bytes(dir.path() / "Here00.bin").size(), 9u + 2 + 10);
}

TEST_F(BankTest, WriteFailuresAreReportedAndLeaveWhatWasThere) {
  temp_dir dir;
  // Two routines of 40000 bytes cannot share a bank, so record n lands in bank n and each failure
  // below concerns exactly one record.
  add_record(0, 40000);
  add_record(1, 40000);
  add_record(2, 40000);
  // Bank 1 goes to a full disk; bank 2 to a folder that cannot hold a file.
  fs::create_symlink("/dev/full", dir.path() / "Hero01.bin");
  fs::create_directory(dir.path() / "Hero02.bin");
  pack_result result = pack(dir);
  // A file that cannot be written does not turn the report into an error: packing succeeds, the
  // bank still counts, and its path is listed in `unwritten_files`.
  ASSERT_TRUE(result.report.has_value());
  EXPECT_EQ(result.report->nb_bank, 3);
  EXPECT_EQ(result.output, "  Error : Impossible to create Bank file '" + dir.file("Hero01.bin") +
                               "'.\n  Error : Impossible to create Bank file '" +
                               dir.file("Hero02.bin") + "'.\n");
  EXPECT_EQ(result.report->unwritten_files,
            (std::vector<std::string>{dir.file("Hero01.bin"), dir.file("Hero02.bin")}));
  expect_bank_holds(read_bytes(dir.path() / "Hero00.bin"), records(), 0);
  // Neither the link nor the folder is replaced, and no temporary file is left behind.
  EXPECT_EQ(fs::read_symlink(dir.path() / "Hero01.bin"), "/dev/full");
  EXPECT_TRUE(fs::is_directory(dir.path() / "Hero02.bin"));
  // Three entries: the written bank, the link and the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
  // The records of an unwritten bank keep their numbers.
  EXPECT_EQ(records()[1]->bank_number, 1);
  EXPECT_EQ(records()[2]->bank_number, 2);
}

// The packer does not create a missing folder; the bank is reported as unwritten but still
// counted.
TEST_F(BankTest, MissingFolderFailsEveryBank) {
  temp_dir dir;
  add_record(0, 10);
  pack_result result = pack(dir.file("missing") + "/x_*.txt");
  ASSERT_TRUE(result.report.has_value());
  EXPECT_EQ(result.output,
            "  Error : Impossible to create Bank file '" + dir.file("missing") + "/Hero00.bin'.\n");
  EXPECT_EQ(result.report->nb_bank, 1);
}

// A result of 1 puts the first argument behind the second. Here `a` has the smaller code and the
// larger index and goes last both times: sizes sort descending, indexes ascending.
TEST(Comparators, SizeAndIndexOrders) {
  auto a = std::make_unique<sprite_code>();
  auto b = std::make_unique<sprite_code>();
  a->code_size = 10;
  b->code_size = 20;
  a->sprite_index = 30;
  b->sprite_index = 5;
  EXPECT_EQ(compare_code_size(*a, *b), 1);
  EXPECT_EQ(compare_code_size(*b, *a), -1);
  EXPECT_EQ(compare_code_size(*a, *a), 0);
  EXPECT_EQ(compare_sprite_index(*a, *b), 1);
  EXPECT_EQ(compare_sprite_index(*b, *a), -1);
  EXPECT_EQ(compare_sprite_index(*b, *b), 0);
}

// The indexes 7, 3, 5 are in no sorted order, so only a stable sort passes. Two routines give 9 +
// 4 + 60000 = 60013 bytes, and the third moves on to bank 1.
TEST_F(BankTest, EqualSizesArePlacedInLoadingOrder) {
  temp_dir dir;
  add_record(7, 30000);
  add_record(3, 30000);
  add_record(5, 30000);
  pack(dir);
  std::vector<sprite_code*> list = records();
  EXPECT_EQ(list[0]->sprite_index, 7);
  EXPECT_EQ(list[1]->sprite_index, 3);
  EXPECT_EQ(list[0]->relative_number, 0);
  EXPECT_EQ(list[1]->relative_number, 1);
  EXPECT_EQ(list[2]->bank_number, 1);
}

}  // namespace
