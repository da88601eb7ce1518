#pragma once
// The optimising generator's long indexed routine: S left alone, every byte
// written through the long address indexed by X.

#include <optional>

#include "compiler/optimizer.h"
#include "compiler/optimizer_forms.h"
#include "compiler/optimizer_plan.h"

namespace optimizer {

/// The long indexed kind's best routine: all words, or bytes where they pay, whichever is
/// faster (the first SEP and REP cost 6 cycles).
std::optional<fast_routine> best_long_routine(const sprite_bytes& bytes,
                                              const optimizer_options& options);

}  // namespace optimizer
