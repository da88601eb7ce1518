// The load file's limits: its dispatch segment must fit one bank, and a build whose tables do
// not gets no load file rather than a wrong one.

#include "build/load_file.h"

#include <gtest/gtest.h>

namespace {

build_record record_of(size_t routines) {
  build_record record;
  record.name = "Sprites";
  record.routines.resize(routines);
  for (routine_result& routine : record.routines) routine.bank = routine.relative = 0;
  record.banks.push_back({"Sprites00.bin", 4});
  return record;
}

TEST(LoadFile, TheDispatchSegmentMustFitABank) {
  // 8 bytes of long entry, 8 of dispatch, 4 of tables a Draw number and 7 of stub a bank.
  const std::vector<load_bank> banks = {{"Sprites00", std::string("\x4B\xAB\x6B\x00", 4)}};
  EXPECT_TRUE(make_load_file(record_of(16'378), banks).has_value());
  const outcome<load_file> too_large = make_load_file(record_of(16'379), banks);
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error(),
            "its dispatch code and tables take 65,539 bytes, more than the 65,536 of a bank");
}

TEST(LoadFile, ARecordWithARoutineInNoBankHasNone) {
  build_record record = record_of(3);
  record.routines[2].bank = 1;
  const outcome<load_file> made = make_load_file(record, {{"Sprites00", "\x6B"}});
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), "Draw number 2 is in no bank file");
}

}  // namespace
