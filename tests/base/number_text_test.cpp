// Fixed-width numbers, held to what printf writes for the same widths.

#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Each value, width and fill is tried together. A sign counts towards the width and stands before
// the zeros: -7 at width 3 gives "-07" with zeros and " -7" with spaces.
TEST(NumberText, WritesWhatPrintfWritesAtTheSameWidth) {
  for (const long long value : {0LL, 7LL, -1LL, -7LL, 42LL, 999LL, 1000LL, -1234LL, 123456789LL}) {
    for (const int width : {0, 2, 3, 6}) {
      for (const char fill : {'0', ' '}) {
        const std::string format =
            std::string("%") + (fill == '0' ? "0" : "") + std::to_string(width) + "lld";
        std::string expected(32, '\0');
        // snprintf returns the length without its terminator, so this cuts the buffer to the text
        // alone.
        expected.resize(
            size_t(std::snprintf(expected.data(), expected.size(), format.c_str(), value)));
        EXPECT_EQ(decimal_text(value, width, fill), expected) << format << " " << value;
      }
    }
  }
}

TEST(NumberText, HexDigitsAreUpperCaseAndPaddedWithZeros) {
  EXPECT_EQ(hex_digits(0, 4), "0000");
  EXPECT_EQ(hex_digits(0x2A, 4), "002A");
  EXPECT_EQ(hex_digits(0xFF00FF, 6), "FF00FF");
  // The digit count is a minimum: five digits asked for as four stay whole.
  EXPECT_EQ(hex_digits(0x12345, 4), "12345");
  EXPECT_EQ(hex_digits(0xFFFFFFFFFFFFFFFFull, 1), "FFFFFFFFFFFFFFFF");
}

}  // namespace
