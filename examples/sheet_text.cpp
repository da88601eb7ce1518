/*
 * Parses the text form of a sheet in one pass, line by line, moving from a preamble to the palette
 * legend and then to the pixel rows. The legend fills a table from character to colour position,
 * and the rows are translated through that table, so the legend has to come first. The first
 * malformed line stops the parse with a message that carries its line number, and the partly
 * filled sheet is dropped.
 */
#include "sheet_text.h"

#include <array>
#include <sstream>

namespace {

// The Super Hi-Res screen shows 16 colours on a line: a sheet meant for it keeps to that.
constexpr size_t MAX_COLORS = 16;

// Cannot remove pixels from a row: the legend reads its symbol with >>, which skips white space,
// so no blank character ever has a colour.
std::string trim_right(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

// Exactly six digits of either case, which keeps the value within 0xFFFFFF. Each digit shifts the
// earlier ones up by 16: "1A" at the front gives 1 * 16 + 10 = 26.
std::optional<int32_t> parse_rgb(const std::string& text) {
  if (text.size() != 6) return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

std::string at_line(int number) { return "line " + std::to_string(number) + ": "; }

// A legend line: the symbol, the colour as six hexadecimal digits, then a free note.
bool read_legend_line(const std::string& line, int number, sheet_text& sheet,
                      std::array<int, 256>& position_of, std::string& error) {
  std::istringstream words(line);
  std::string symbol, rgb_text, note;
  words >> symbol >> rgb_text;
  std::getline(words >> std::ws, note);
  std::optional<int32_t> rgb = parse_rgb(rgb_text);
  // A missing colour leaves rgb_text empty, which parse_rgb refuses, so a lone symbol ends here
  // too. The note may be absent.
  if (symbol.size() != 1 || !rgb) {
    error = at_line(number) + "a colour is one character and six hexadecimal digits";
    return false;
  }
  // A plain char may be negative, so it is made unsigned before it indexes the table.
  unsigned char key = static_cast<unsigned char>(symbol[0]);
  if (position_of[key] >= 0) {
    error = at_line(number) + "the character '" + symbol + "' already has a colour";
    return false;
  }
  for (const sheet_color& color : sheet.colors) {
    // Compares values, not text, so "ff0000" repeats "FF0000".
    if (color.rgb == *rgb) {
      error = at_line(number) + "the colour " + rgb_text + " is already in the legend";
      return false;
    }
  }
  if (sheet.colors.size() == MAX_COLORS) {
    error = at_line(number) + "a sheet has at most 16 colours";
    return false;
  }
  position_of[key] = static_cast<int>(sheet.colors.size());
  sheet.colors.push_back({symbol[0], *rgb, note});
  return true;
}

bool read_pixel_row(const std::string& row, int number, sheet_text& sheet,
                    const std::array<int, 256>& position_of, std::string& error) {
  // Height 0 marks the first row, which sets the width that the later rows must match.
  if (sheet.height == 0) sheet.width = static_cast<int32_t>(row.size());
  if (static_cast<int32_t>(row.size()) != sheet.width) {
    error =
        at_line(number) + "every row must be " + std::to_string(sheet.width) + " characters long";
    return false;
  }
  for (char c : row) {
    int position = position_of[static_cast<unsigned char>(c)];
    if (position < 0) {
      error = at_line(number) + "the character '" + std::string(1, c) + "' has no colour";
      return false;
    }
    sheet.pixels.push_back(static_cast<uint8_t>(position));
  }
  ++sheet.height;
  return true;
}

}  // namespace

std::optional<sheet_text> parse_sheet_text(const std::string& text, std::string& error) {
  enum class section { preamble, palette, rows } current = section::preamble;
  sheet_text sheet;
  std::array<int, 256> position_of;
  // -1 means no colour; 0 cannot, as it is the position of the first legend entry.
  position_of.fill(-1);
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  int blank_rows = 0;
  while (std::getline(lines, line)) {
    ++number;
    line = trim_right(line);
    // Tested before the comment and keyword checks, so after "sheet" every line that is not blank
    // is pixels, even one that starts with '#' or reads "palette".
    if (current == section::rows) {
      // Blank lines may close the file, but a picture has no holes between its rows.
      if (line.empty()) {
        ++blank_rows;
        continue;
      }
      if (blank_rows > 0) {
        error = at_line(number) + "a blank line stands between the rows";
        return std::nullopt;
      }
      if (!read_pixel_row(line, number, sheet, position_of, error)) return std::nullopt;
      continue;
    }
    // Only a '#' in the first column makes a comment; an indented one in the palette is read as a
    // legend symbol.
    if (line.empty() || line[0] == '#') continue;
    if (line == "palette") {
      current = section::palette;
    } else if (line == "sheet") {
      if (sheet.colors.empty()) {
        error = at_line(number) + "the palette must come before the sheet";
        return std::nullopt;
      }
      current = section::rows;
    } else if (current == section::palette) {
      if (!read_legend_line(line, number, sheet, position_of, error)) return std::nullopt;
    } else {
      error = at_line(number) + "expected \"palette\"";
      return std::nullopt;
    }
  }
  // Reached when "sheet" never came or no row followed it, so the message has no line number.
  if (sheet.height == 0 || sheet.width == 0) {
    error = "the text holds no pixel rows (they follow a line \"sheet\")";
    return std::nullopt;
  }
  return sheet;
}
