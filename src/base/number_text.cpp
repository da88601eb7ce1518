// Fixed-width numbers, grown in a string from the last digit.

#include "base/number_text.h"

namespace {

std::string digits_of(uint64_t value, unsigned base, int width, char fill) {
  const char* symbols = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), symbols[value % base]);
    value /= base;
  } while (value != 0);
  if (int(text.size()) < width) text.insert(0, size_t(width) - text.size(), fill);
  return text;
}

}  // namespace

std::string decimal_text(int64_t value, int width, char fill) {
  if (value >= 0) return digits_of(uint64_t(value), 10, width, fill);
  // The sign counts in the width; zeros go after it, blanks before it.
  const uint64_t magnitude = uint64_t(0) - uint64_t(value);
  if (fill == '0') return "-" + digits_of(magnitude, 10, width - 1, '0');
  std::string text = "-" + digits_of(magnitude, 10, 0, fill);
  if (int(text.size()) < width) text.insert(0, size_t(width) - text.size(), fill);
  return text;
}

std::string hex_digits(uint64_t value, int digits) { return digits_of(value, 16, digits, '0'); }
