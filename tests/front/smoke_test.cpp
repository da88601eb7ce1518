/*
 * Runs the program without arguments in a temporary folder, accepting any non-negative status.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

TEST(Program, RunsInATemporaryFolder) {
  tavik_test::temp_dir dir;
  tavik_test::run_result result = tavik_test::run_tavik({}, dir.path());
  EXPECT_GE(result.status, 0);
}
