// The dispatch source read back: the bank object name from the Draw routine's
// label, the two tables that Draw indexes by sprite number, and the stubs.

#include <fstream>
#include <optional>
#include <string_view>

#include "base/arguments.h"
#include "preview/preview.h"

namespace {

// Draw doubles the sprite number into a 16-bit index register: sprite $8000 would
// wrap round to the first table entry.
constexpr size_t MAX_DRAW_SPRITES = 0x8000;

// A line read whole, whatever its length, without its line break (LF or CR LF).
std::optional<std::vector<std::string>> whole_lines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (file.bad()) return std::nullopt;
  return lines;
}

bool starts_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Exactly four hexadecimal digits, or -1.
long read_hex4(std::string_view text) {
  const std::optional<uint32_t> value = text.size() == 4 ? read_hex(text) : std::nullopt;
  return value ? static_cast<long>(*value) : -1;
}

// A decimal number with an optional minus sign and up to six digits, or nothing.
std::optional<int> read_bank_number(std::string_view text) {
  bool negative = starts_with(text, "-");
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// The items of one table: the line that carries the label, then its continuation
// lines, which repeat the directive alone; nothing when the label line is missing.
std::optional<std::vector<std::string_view>> table_items(const std::vector<std::string>& lines,
                                                         const std::string& label,
                                                         const std::string& directive) {
  const std::string first = label + "\t" + directive + "\t";
  const std::string more = "\t" + directive + "\t";
  for (size_t at = 0; at < lines.size(); ++at) {
    if (!starts_with(lines[at], first)) continue;
    std::vector<std::string_view> items =
        split_text(std::string_view(lines[at]).substr(first.size()), ',');
    while (++at < lines.size() && starts_with(lines[at], more)) {
      for (std::string_view item :
           split_text(std::string_view(lines[at]).substr(more.size()), ',')) {
        items.push_back(item);
      }
    }
    return items;
  }
  return std::nullopt;
}

// The name between "Draw" and the ASL of the first line, or nothing.
std::optional<std::string> bank_object_name(const std::vector<std::string>& lines) {
  if (lines.empty() || !starts_with(lines[0], "Draw")) return std::nullopt;
  size_t tab = lines[0].find("\tASL\t");
  if (tab == std::string::npos || tab == 4) return std::nullopt;
  return lines[0].substr(4, tab - 4);
}

// The highest sprite number that the first line's comment announces, or nothing.
std::optional<long> announced_last_number(const std::string& first_line) {
  const std::string_view mark = "($0000-$";
  size_t at = first_line.find(mark);
  if (at == std::string::npos) return std::nullopt;
  std::string_view digits = std::string_view(first_line).substr(at + mark.size());
  digits = digits.substr(0, digits.find(')'));
  const std::optional<uint32_t> value = read_hex(digits);
  if (!value) return std::nullopt;
  // BANK prints N - 1 as 32 bits: with no sprite it reads FFFFFFFF.
  return digits.size() == 8 && *value == 0xFFFFFFFFu ? -1 : static_cast<long>(*value);
}

// Fills the sprites of `tables` from its two tables, or gives why they cannot be read.
outcome<void> read_tables(const std::vector<std::string>& lines, dispatch_tables& tables) {
  const std::string& name = tables.name;
  auto numbers = table_items(lines, name + "Num", "HEX");
  auto banks = table_items(lines, name + "Bank", "DA");
  if (!numbers) return fail("it has no relative number table " + name + "Num");
  if (!banks) return fail("it has no bank table " + name + "Bank");
  if (numbers->size() != banks->size()) {
    return fail("its tables disagree: " + std::to_string(numbers->size()) +
                " relative numbers but " + std::to_string(banks->size()) + " banks");
  }
  const std::string bank_prefix = name + "Bank";
  for (size_t n = 0; n < numbers->size(); ++n) {
    dispatch_item item;
    long swapped = read_hex4((*numbers)[n]);
    if (swapped < 0) {
      return fail("item " + std::to_string(n) + " of " + name + "Num, '" +
                  std::string((*numbers)[n]) + "', is not four hexadecimal digits");
    }
    // HEX keeps the digits in the order written: each entry is written low byte first.
    item.relative_number = int((swapped >> 8) | (swapped & 0xFF) << 8);
    item.bank_label = std::string((*banks)[n]);
    std::optional<int> bank;
    if (starts_with(item.bank_label, bank_prefix)) {
      bank = read_bank_number(std::string_view(item.bank_label).substr(bank_prefix.size()));
    }
    if (!bank) {
      return fail("item " + std::to_string(n) + " of " + name + "Bank, '" + item.bank_label +
                  "', is not a bank label " + bank_prefix + "NN");
    }
    item.bank_number = *bank;
    tables.sprites.push_back(item);
  }
  return {};
}

void read_stubs(const std::vector<std::string>& lines, dispatch_tables& tables) {
  const std::string bank_prefix = tables.name + "Bank";
  for (const std::string& line : lines) {
    size_t tab = line.find("\tJSL\t");
    if (tab == std::string::npos || !starts_with(line, bank_prefix)) continue;
    std::string_view number =
        std::string_view(line).substr(bank_prefix.size(), tab - bank_prefix.size());
    if (std::optional<int> bank = read_bank_number(number)) tables.stub_banks.push_back(*bank);
  }
}

}  // namespace

outcome<dispatch_tables> read_dispatch_lines(const std::vector<std::string>& lines) {
  dispatch_tables tables;
  std::optional<std::string> name = bank_object_name(lines);
  if (!name)
    return fail("is not a dispatch source: its first line is not a Draw routine (DrawNAME, ASL)");
  tables.name = *name;
  if (const outcome<void> read = read_tables(lines, tables); !read)
    return fail("is not a dispatch source: " + read.error());
  // A cut file loses table lines: the first line says how many sprites there were.
  std::optional<long> last = announced_last_number(lines[0]);
  long listed = long(tables.sprites.size());
  if (last && *last != listed - 1) {
    return fail("is damaged: its Draw routine takes " + std::to_string(*last + 1) +
                " sprites but its tables list " + std::to_string(listed));
  }
  if (tables.sprites.size() > MAX_DRAW_SPRITES) {
    return fail("lists " + std::to_string(tables.sprites.size()) + " sprites, more than the " +
                std::to_string(MAX_DRAW_SPRITES) + " that Draw can index");
  }
  read_stubs(lines, tables);
  return tables;
}

outcome<dispatch_tables> read_dispatch_file(const std::string& path) {
  std::optional<std::vector<std::string>> lines = whole_lines(path);
  if (!lines) return fail("cannot be read");
  return read_dispatch_lines(*lines);
}
