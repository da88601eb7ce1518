#pragma once
// Numbers written as text at a fixed width, for file names, messages and generated lines.

#include <cstdint>
#include <string>

/// `value` in decimal, at least `width` characters, filled on the left with `fill`, as
/// printf's "%03d" and "%3d" write it: (7, 3) gives "007", (-7, 3) "-07", (7, 3, ' ') "  7".
std::string decimal_text(int64_t value, int width, char fill = '0');

/// `value` in upper-case hexadecimal, at least `digits` digits: (0x2A, 4) gives "002A".
std::string hex_digits(uint64_t value, int digits);
