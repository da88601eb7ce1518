/*
 * Checks that an outcome carries either a value or the reason for a failure. Small functions
 * return a plain value or fail(...), and the tests then ask which of the two arrived before
 * reading it.
 */
#include "base/outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

enum class why { too_big, unreadable };

outcome<int> half(int n) {
  // Compared with 0 and not 1, because the remainder of a negative odd number is -1.
  if (n % 2 != 0) return fail("odd: " + std::to_string(n));
  return n / 2;
}

TEST(Outcome, HoldsTheValueOrTheReason) {
  const outcome<int> even = half(8);
  ASSERT_TRUE(even.has_value());
  EXPECT_EQ(*even, 4);

  const outcome<int> odd = half(7);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "odd: 7");
}

TEST(Outcome, TakesAnyKindOfReasonAndMoveOnlyValues) {
  auto open = [](bool ok) -> outcome<std::unique_ptr<int>, why> {
    if (!ok) return fail(why::unreadable);
    return std::make_unique<int>(3);
  };
  outcome<std::unique_ptr<int>, why> opened = open(true);
  ASSERT_TRUE(opened);
  // value() is called on an rvalue so that the pointer can be moved out; a unique_ptr cannot be
  // copied.
  std::unique_ptr<int> taken = std::move(opened).value();
  EXPECT_EQ(*taken, 3);
  EXPECT_EQ(open(false).error(), why::unreadable);
}

TEST(Outcome, OfNothingSaysOnlyWhetherItWorked) {
  auto step = [](bool ok) -> outcome<void> {
    if (!ok) return fail("no room");
    return {};
  };
  EXPECT_TRUE(step(true));
  ASSERT_FALSE(step(false));
  EXPECT_EQ(step(false).error(), "no room");
}

TEST(Outcome, AValueOfTheReasonsTypeIsStillAValue) {
  // Value and reason are both text here, so fail() alone tells them apart.
  auto name = [](bool ok) -> outcome<std::string> {
    if (!ok) return fail("no name");
    return std::string("hero");
  };
  EXPECT_EQ(*name(true), "hero");
  EXPECT_EQ(name(false).error(), "no name");
}

}  // namespace
