// Option values and whole command lines of any bytes: the value readers agree with what
// they accept, and the command line reader ends with one of its three statuses.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "build/options.h"

namespace {

void check_values(const std::string& text) {
  if (std::optional<int32_t> color = parse_color_value(text)) {
    if (*color < 0 || *color > 0xFFFFFF) std::abort();
    if (text.size() != 6 && text.size() != 7) std::abort();
  }
  for (char separator : {'x', ','}) {
    if (std::optional<std::pair<int, int>> pair = parse_pair_value(text, separator)) {
      if (pair->first < 0 || pair->second < 0) std::abort();
    }
  }
  if (std::optional<unsigned> bits = parse_variants_value(text)) {
    if (*bits > (VARIANT_MIRROR | VARIANT_FLIP | VARIANT_ODD)) std::abort();
  }
  const std::string label = label_from(text);
  if (label_from(label) != label) std::abort();
  if (label.size() <= MAX_LABEL_LENGTH && !is_valid_label(label)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  check_values(text);
  // The input's lines are the words of a command line.
  std::vector<std::string> words{"tavik-build"};
  size_t start = 0;
  while (start <= text.size() && words.size() < 64) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  build_options options;
  // What it would print goes nowhere: only the outcome is checked.
  static std::FILE* silenced = std::freopen("/dev/null", "w", stdout);
  (void)silenced;
  command_line_result result = read_command_line(int(argv.size()), argv.data(), options);
  if (result.build && options.sheets.empty()) std::abort();
  if (!result.build && result.status != BUILD_DONE && result.status != BUILD_BAD_COMMAND_LINE) {
    std::abort();
  }
  return 0;
}
