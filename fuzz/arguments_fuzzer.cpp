// Parameter texts of any bytes: the colour parser, the file-name order and the
// RENAME extension must neither crash nor contradict themselves.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/arguments.h"
#include "front/dispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int32_t color = parse_color(text);
  if (color < -1 || color > 0xFFFFFF) std::abort();
  if (color != -1 && text.size() != 6) std::abort();

  // Two names cut from the input: the order must be antisymmetric and agree
  // with the case-folded equality of command words.
  std::string a = text.substr(0, size / 2);
  std::string b = text.substr(size / 2);
  int forward = compare_file_names(a, b);
  int backward = compare_file_names(b, a);
  if ((forward < 0) != (backward > 0) || (forward == 0) != (backward == 0)) std::abort();
  if ((forward == 0) != same_word(a, b)) std::abort();

  std::string extension = rename_extension(text);
  // Either the default or a tail of the text that holds no folder separator.
  bool is_tail = extension.size() < text.size() &&
                 text.compare(text.size() - extension.size(), extension.size(), extension) == 0 &&
                 text[text.size() - extension.size() - 1] == '.';
  if (extension != "gif" && !is_tail) std::abort();
  if (extension.find('/') != std::string::npos) std::abort();
  return 0;
}
