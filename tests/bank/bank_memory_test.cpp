// The packer when memory runs out: the allocator of this test program can be
// told to refuse one allocation, counted from the moment it is armed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "bank/bank.h"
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
  int status;
};

TEST_F(BankTest, AllocationFailuresWriteNoBankAndCountNone) {
  // With one record: the record table, the bank table, then the two bank images.
  const std::vector<failure_case> cases = {{1, 1}, {2, 1}, {3, 2}, {4, 2}};
  for (const failure_case& c : cases) {
    temp_dir dir;
    store(STORE_FREE_SPRITE_CODE);
    add_record(3, 100)->bank_number = 7;
    int nb_bank = 5;
    std::string path = dir.file("*.txt");
    testing::internal::CaptureStdout();
    allocations_until_failure = c.failing_allocation;
    int status = build_banks(&nb_bank, path, "Hero");
    allocations_until_failure = 0;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  Error : Impossible to allocate memory for Bank.\n");
    EXPECT_EQ(status, c.status) << c.failing_allocation;
    EXPECT_EQ(nb_bank, 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // The dispatch source written afterwards names no bank at all.
    testing::internal::CaptureStdout();
    write_dispatch_source("Hero", path, nb_bank);
    testing::internal::GetCapturedStdout();
    std::string text = tavik_test::read_text(dir.path() / "HeroSrc.txt");
    EXPECT_EQ(text.find("HeroBank00"), std::string::npos);
    EXPECT_NE(text.find("HeroBank\tDA\tHeroBank-1\n"), std::string::npos);
  }
}

}  // namespace
