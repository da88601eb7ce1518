// The caller's side of a long call: what it sets before, and what must come back.

#include "support/long_call.h"

#include <gtest/gtest.h>

namespace tavik_test {

void expect_long_call_returns(simulator& machine, uint32_t target, uint16_t a, uint16_t y,
                              const std::string& what) {
  machine.registers.dbr = CALLER_DATA_BANK;
  const uint16_t stack = machine.registers.s;
  const run_outcome run = machine.call_long(target, a, y, 1'000'000);
  ASSERT_EQ(run.reason, stop_reason::reached_address) << what << ": " << describe(run);
  EXPECT_EQ(machine.registers.dbr, CALLER_DATA_BANK) << what;
  EXPECT_EQ(machine.registers.s, stack) << what;
}

}  // namespace tavik_test
