// Colour parameters and file lists.

#include "base/arguments.h"

#include <fnmatch.h>

#include <algorithm>
#include <limits>

#include "base/platform.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The blanks of the C library's "C" locale.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only ASCII letters fold: a byte above 127 is compared as it is, whatever
// the locale, so the order of a batch never depends on the machine.
unsigned char fold(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

std::optional<uint32_t> read_hex(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

int32_t parse_color(std::string_view text) {
  const std::optional<uint32_t> color = text.size() == 6 ? read_hex(text) : std::nullopt;
  return color ? static_cast<int32_t>(*color) : -1;
}

std::optional<int64_t> read_decimal(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // Stopping here keeps the value far from the limits of 64 bits, whatever the digits.
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::vector<std::string>> find_files(const std::string& pattern) {
  std::string prefix = folder_prefix(pattern);
  std::string name_pattern = pattern.substr(prefix.size());
  auto entries = list_folder(prefix);
  if (!entries) return std::nullopt;
  std::vector<std::string> paths;
  for (const folder_entry& entry : *entries) {
    if (entry.is_directory) continue;
    // Flags 0: "*" and "?" match a leading "." like any other character.
    if (fnmatch(name_pattern.c_str(), entry.name.c_str(), 0) != 0) continue;
    paths.push_back(prefix + entry.name);
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

std::optional<std::vector<std::string>> build_file_list(const std::string& path) {
  // Without "*" the path is taken as it is, existing or not: the command that
  // opens it reports a file it cannot read.
  if (path.find('*') == std::string::npos) return std::vector<std::string>{path};
  auto paths = find_files(path);
  if (!paths) return std::nullopt;
  std::stable_sort(paths->begin(), paths->end(), [](const std::string& a, const std::string& b) {
    return compare_file_names(a, b) < 0;
  });
  return paths;
}

int compare_file_names(const std::string& a, const std::string& b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char left = fold(a[i]);
    unsigned char right = fold(b[i]);
    if (left != right) return left < right ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::vector<std::string_view> split_text(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    size_t end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pieces;
}
