#pragma once
// Fixtures of the sheet tests: pictures drawn as rows of symbols, written as GIF
// files and read back as symbols, and the standard output of a direct handler call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "picture/picture.h"

namespace sheet_test {

/// Which colour each symbol of a sketch stands for; the key's order is the palette's order.
using colour_key = std::vector<std::pair<char, int32_t>>;

/// Rows of symbols, one symbol a pixel, all rows of the same length.
using sketch = std::vector<std::string>;

constexpr int32_t BACKGROUND_COLOUR = 0x102030;
constexpr int32_t FRAME_COLOUR = 0xFF00FF;

/// '.' background, '#' frame, 'a' 'b' 'c' 'w' sprite colours.
const colour_key& standard_key();

/// The sketch as an indexed picture whose palette is the key, in the key's order.
picture sketch_picture(const sketch& rows, const colour_key& key = standard_key());

/// Writes the sketch as a GIF file with the project's writer; false when it fails.
bool write_sketch(const std::string& path, const sketch& rows,
                  const colour_key& key = standard_key());

/// Reads a GIF file back as symbols ('?' for a colour not in the key); empty when unreadable.
sketch read_sketch(const std::string& path, const colour_key& key = standard_key());

/// Writes the sketch through giflib as a GIF89a file whose colour table holds `bits`
/// bits a pixel, in the key's order; false when it fails or giflib is absent.
bool write_sketch_with_giflib(const std::string& path, const sketch& rows, const colour_key& key,
                              int bits);

/// What `action` printed on standard output.
std::string capture_stdout(const std::function<void()>& action);

/// `prefix`, then `number` with at least `digits` digits, then ".gif": the names that EXTRACT
/// and RENAME give their files, and that the tests give their lists.
std::string numbered_gif(const std::string& prefix, std::size_t number, int digits = 3);

/// The names of the files in `folder`, sorted.
std::vector<std::string> file_names(const std::string& folder);

}  // namespace sheet_test
