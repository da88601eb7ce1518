// Fixed-width numbers, written into a string of their length from the last digit.

#include "base/number_text.h"

#include <algorithm>

namespace {

// The base is a constant of each use, so that its divisions are cheap.
template <unsigned base>
std::string digits_of(uint64_t value, int width, char fill) {
  const char* symbols = "0123456789ABCDEF";
  int count = 1;
  for (uint64_t rest = value / base; rest != 0; rest /= base) ++count;
  std::string text(size_t(std::max(count, width)), fill);
  for (size_t at = text.size(); count-- > 0; value /= base) text[--at] = symbols[value % base];
  return text;
}

}  // namespace

std::string decimal_text(int64_t value, int width, char fill) {
  if (value >= 0) return digits_of<10>(uint64_t(value), width, fill);
  // The sign counts in the width; zeros go after it, blanks before it.
  const uint64_t magnitude = uint64_t(0) - uint64_t(value);
  if (fill == '0') return "-" + digits_of<10>(magnitude, width - 1, '0');
  std::string text = "-" + digits_of<10>(magnitude, 0, fill);
  if (int(text.size()) < width) text.insert(0, size_t(width) - text.size(), fill);
  return text;
}

std::string hex_digits(uint64_t value, int digits) { return digits_of<16>(value, digits, '0'); }
