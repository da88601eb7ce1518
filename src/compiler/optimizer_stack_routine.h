#pragma once
// The optimising generator's routine through S: the lines of a plan, S walked
// from station to station.

#include <vector>

#include "compiler/optimizer.h"
#include "compiler/optimizer_forms.h"
#include "compiler/optimizer_plan.h"

namespace optimizer {

/// Writes the routine of a plan with the words X, Y and D are to hold on each line (none when
/// `wanted` is empty); with `stack_in_x`, X keeps the caller's stack pointer and holds no word.
fast_routine build_stack_routine(const sprite_bytes& bytes, routine_plan plan,
                                 const std::vector<register_words>& wanted,
                                 const optimizer_options& options, bool stack_in_x = false);

}  // namespace optimizer
