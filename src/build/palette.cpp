// The palette readers: each turns a file's lines into colours, naming the line of any
// fault, and refuses more colours than a routine can draw.

#include "build/palette.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "build/library.h"
#include "build/options.h"

namespace {

// Returns a view into the caller's characters, so nothing is copied and the result lives no longer
// than they do. Text of blanks alone gives an empty view. The '\r' among the blanks takes off what
// a CRLF file leaves at a line's end.
std::string_view trimmed(std::string_view text) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string line_fault(size_t number, const std::string& what) {
  return "line " + std::to_string(number + 1) + ": " + what;
}

// "RRGGBB" or "#RRGGBB", alone or before blanks and a "#" comment; a line that starts with
// "#" and is no colour is a comment.
outcome<void> read_color_line(std::string_view line, std::vector<int32_t>& colors, size_t number) {
  line = trimmed(line);
  if (line.empty()) return {};
  std::string_view word = line.substr(0, line.find_first_of(" \t"));
  std::string_view rest = trimmed(line.substr(word.size()));
  std::optional<int32_t> color = parse_color_value(word);
  // A colour counts when nothing or a comment follows it. "#FF0000 red" therefore falls through to
  // the test below and passes as a comment, while "FF0000 red" is a fault. This test has to come
  // before the one for '#', or colours written #RRGGBB would be skipped as comments.
  if (color && (rest.empty() || rest.front() == '#')) {
    colors.push_back(*color);
    return {};
  }
  if (line.front() == '#') return {};
  return fail(line_fault(number, "'" + std::string(line) + "' is not a colour RRGGBB"));
}

// Three decimal numbers from 0 to 255 at the start of `line`, and any text after them.
std::optional<int32_t> read_decimal_triple(std::string_view line) {
  int32_t color = 0;
  for (int part = 0; part < 3; ++part) {
    // std::from_chars skips no blanks, so they are taken off before each number. A line that runs
    // out of numbers leaves an empty range, which from_chars reports as a failure.
    line = trimmed(line);
    int value = -1;
    auto [end, failure] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (failure != std::errc() || value < 0 || value > 255) return std::nullopt;
    if (end != line.data() + line.size() && *end != ' ' && *end != '\t') return std::nullopt;
    line.remove_prefix(size_t(end - line.data()));
    // The shift binds tighter than the bar: "255 128 0" gives 0xFF, then 0xFF80, then 0xFF8000.
    color = color << 8 | value;
  }
  return color;
}

outcome<void> read_gimp_line(std::string_view line, std::vector<int32_t>& colors, size_t number) {
  line = trimmed(line);
  if (number == 0) {
    if (line == "GIMP Palette") return {};
    return fail(line_fault(number, "a GIMP palette begins with 'GIMP Palette'"));
  }
  if (line.empty() || line.front() == '#' || line.starts_with("Name:") ||
      line.starts_with("Columns:")) {
    return {};
  }
  std::optional<int32_t> color = read_decimal_triple(line);
  if (!color) {
    return fail(line_fault(number, "'" + std::string(line) + "' is not three numbers 0 to 255"));
  }
  colors.push_back(*color);
  return {};
}

// JASC-PAL: the word, the version 0100, the count, then that many lines "R G B".
outcome<void> read_jasc(const std::vector<std::string_view>& lines, std::vector<int32_t>& colors) {
  if (lines.size() < 3 || trimmed(lines[0]) != "JASC-PAL" || trimmed(lines[1]) != "0100") {
    return fail("a JASC-PAL file begins with the lines 'JASC-PAL' and '0100'");
  }
  std::string_view count_text = trimmed(lines[2]);
  size_t count = 0;
  auto [end, failure] =
      std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
  // The whole line has to be the number. A count up to 256 passes here although a palette holds
  // far fewer, so such a file is refused by checked() for its number of colours and not for a bad
  // count.
  if (failure != std::errc() || end != count_text.data() + count_text.size() || count > 256) {
    return fail(line_fault(2, "'" + std::string(count_text) + "' is not a count of colours"));
  }
  for (size_t n = 0; n < count; ++n) {
    // A file with fewer lines than its count gives nullopt here instead of an index past the end,
    // and ends in the same fault as a bad line. Lines after the counted ones are not looked at.
    std::optional<int32_t> color =
        3 + n < lines.size() ? read_decimal_triple(trimmed(lines[3 + n])) : std::nullopt;
    if (!color) {
      return fail(
          line_fault(3 + n, "colour " + std::to_string(n) + " is not three numbers 0 to 255"));
    }
    colors.push_back(*color);
  }
  return {};
}

// One reader a text format: each line through `read`, which names the fault.
using line_reader = outcome<void> (*)(std::string_view, std::vector<int32_t>&, size_t);

outcome<void> read_lines(const std::vector<std::string_view>& lines, line_reader read,
                         std::vector<int32_t>& colors) {
  for (size_t number = 0; number < lines.size(); ++number) {
    if (outcome<void> line = read(lines[number], colors, number); !line) return line;
    if (colors.size() > MAX_PALETTE_COLORS) return {};  // refused below, once
  }
  return {};
}

outcome<std::vector<int32_t>> checked(std::vector<int32_t> colors) {
  if (colors.empty()) return fail("it holds no colour");
  if (colors.size() > MAX_PALETTE_COLORS) {
    return fail("it holds more than 16 colours, and a routine draws colours 0 to 15 only");
  }
  return colors;
}

// The colours of a picture's pixels, the background's excepted, in pixel order.
outcome<std::vector<int32_t>> picture_colors(const std::string& path) {
  outcome<sheet_picture> loaded = load_sheet(path);
  if (!loaded) return fail(loaded.error());
  std::vector<int32_t> pixels;
  // Repeats are kept, since an entry's place is its colour number: a picture of 4x4 drawn pixels
  // gives 16 entries, even when two are alike.
  for (int32_t color : loaded->image.pixels) {
    if (color != BACKGROUND_COLOR) pixels.push_back(color);
  }
  return checked(std::move(pixels));
}

}  // namespace

palette_format palette_format_of(std::string_view head) {
  if (head.starts_with("GIF8") || head.starts_with("\x89PNG")) return palette_format::PICTURE;
  // With no '\n' in `head`, find gives npos and substr takes all of it, so a head that stops
  // before the line's end is recognised too.
  if (trimmed(head.substr(0, head.find('\n'))) == "GIMP Palette") return palette_format::GIMP;
  if (trimmed(head.substr(0, head.find('\n'))) == "JASC-PAL") return palette_format::JASC;
  return palette_format::COLOR_LINES;
}

outcome<std::vector<int32_t>> read_palette_text(std::string_view text, palette_format format) {
  std::vector<std::string_view> lines = lines_of(text);
  std::vector<int32_t> colors;
  // This fault stands when the format is PICTURE; the other cases replace it.
  outcome<void> read = fail("a picture is no text");
  switch (format) {
    case palette_format::GIMP:
      read = read_lines(lines, read_gimp_line, colors);
      break;
    case palette_format::JASC:
      read = read_jasc(lines, colors);
      break;
    case palette_format::COLOR_LINES:
      read = read_lines(lines, read_color_line, colors);
      break;
    case palette_format::PICTURE:
      break;
  }
  if (!read) return fail(read.error());
  return checked(std::move(colors));
}

outcome<std::vector<int32_t>> read_palette_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An empty file sets the failure flag of `text`, not of `in`, so it goes on as empty content, is
  // taken for colour lines and is refused as holding no colour.
  if (in.is_open()) text << in.rdbuf();
  if (!in.is_open() || in.bad()) return fail("cannot read the palette '" + path + "'");
  const std::string content = text.str();
  const palette_format format = palette_format_of(content);
  // The format comes from the content and not from the file's extension. A picture is loaded again
  // from `path`, because load_sheet takes a path and not bytes.
  outcome<std::vector<int32_t>> colors =
      format == palette_format::PICTURE ? picture_colors(path) : read_palette_text(content, format);
  if (!colors) return fail("the palette '" + path + "': " + colors.error());
  return colors;
}
