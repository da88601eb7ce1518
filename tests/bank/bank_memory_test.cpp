// The loader and the packer when memory runs out: the allocator of this test
// program can be told to refuse one allocation, counted from the moment it is armed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "bank/bank.h"
#include "bank/bank_command.h"
#include "bank_fixture.h"
#include "support/test_support.h"

namespace {

// 0: every allocation succeeds; n > 0: the n-th allocation from now fails.
long allocations_until_failure = 0;

void* allocate(std::size_t size) {
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) throw std::bad_alloc();
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

namespace fs = std::filesystem;
using bank_test::add_record;
using bank_test::BankTest;
using bank_test::records;
using tavik_test::temp_dir;

struct failure_case {
  int failing_allocation;  // counted from the start of build_banks
  bank_failure failure;
};

TEST_F(BankTest, AllocationFailuresWriteNoBankAndCountNone) {
  // With one record: the record table, the bank table, then the two bank images.
  const std::vector<failure_case> cases = {{1, bank_failure::table_allocation},
                                           {2, bank_failure::table_allocation},
                                           {3, bank_failure::image_allocation},
                                           {4, bank_failure::image_allocation}};
  for (const failure_case& c : cases) {
    temp_dir dir;
    store(STORE_FREE_SPRITE_CODE);
    add_record(3, 100)->bank_number = 7;
    std::string path = dir.file("*.txt");
    testing::internal::CaptureStdout();
    allocations_until_failure = c.failing_allocation;
    bank_outcome report = build_banks(path, "Hero");
    allocations_until_failure = 0;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(report.has_value()) << c.failing_allocation;
    EXPECT_EQ(report.error(), c.failure) << c.failing_allocation;
    EXPECT_EQ(bank_test::printed([&] { print_bank_report(report); }),
              "  Error : Impossible to allocate memory for Bank.\n");
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // The dispatch source written afterwards, as BANK writes it then, names no bank at all.
    EXPECT_TRUE(write_dispatch_source("Hero", path, 0).has_value());
    std::string text = tavik_test::read_text(dir.path() / "HeroSrc.txt");
    EXPECT_EQ(text.find("HeroBank00"), std::string::npos);
    EXPECT_NE(text.find("HeroBank\tDA\tHeroBank-1\n"), std::string::npos);
  }
}

TEST_F(BankTest, LoadingWhenMemoryRunsOutAddsNothing) {
  temp_dir dir;
  std::string path = dir.file("hero_1.txt");
  tavik_test::write_text(path, "\tSEI\t\n\tNOP\t\n\tRTL\t\n");
  // The store's list is given room for a record first: a refusal there is the store's
  // to handle, and only the loader's own allocations are under test.
  add_record(0, 0);
  store(STORE_FREE_SPRITE_CODE);
  // Each allocation of the load refused in turn, the line table's first and the rejected
  // line's last, until the load needs fewer than the one refused.
  for (long failing = 1;; ++failing) {
    store(STORE_FREE_SPRITE_CODE);
    allocations_until_failure = failing;
    load_outcome report = load_sprite_code(path);
    bool refused = allocations_until_failure == 0;
    allocations_until_failure = 0;
    if (!refused) {
      ASSERT_TRUE(report.has_value());
      EXPECT_EQ(*report, unknown_lines{"\tNOP\t"});
      EXPECT_EQ(records().size(), 1u);
      EXPECT_GT(failing, 2) << "the sweep must reach the rejected line";
      break;
    }
    ASSERT_FALSE(report.has_value()) << failing;
    EXPECT_EQ(report.error().fault, load_fault::cannot_load) << failing;
    EXPECT_TRUE(records().empty()) << failing;
  }
}

}  // namespace
