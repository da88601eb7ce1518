#pragma once
// A program's long call of a routine in the simulator, as the tests of the game's sources and
// load file make it: from a caller whose data bank is none of the code's.

#include <cstdint>
#include <string>

#include "machine/simulator.h"

namespace tavik_test {

/// The data bank of the tests' callers: no bank that code or screen lies in.
constexpr uint8_t CALLER_DATA_BANK = 0x7E;

/// Calls `target` by JSL with A and Y, the caller's data bank set to CALLER_DATA_BANK; the
/// call must return with that data bank and S as they were. Failures name `what`.
void expect_long_call_returns(simulator& machine, uint32_t target, uint16_t a, uint16_t y,
                              const std::string& what);

}  // namespace tavik_test
