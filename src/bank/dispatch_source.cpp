// The dispatch source: an assembly text for the user's program that draws any
// packed sprite by number, through two tables and one long-call stub per bank.

#include <new>

#include "bank/bank.h"
#include "base/atomic_file.h"
#include "base/number_text.h"

namespace {

// Items of a table line; a longer table goes on under the same directive.
constexpr int ITEMS_PER_LINE = 8;

std::string format_hex4(uint32_t value) { return hex_digits(value, 4); }

std::string format_bank_number(int32_t number) { return decimal_text(int64_t(number), 2); }

// The sprite records in list order, as the tables read them.
std::vector<const sprite_code*> sprite_records() {
  const std::vector<sprite_code*> records = store_sprite_codes();
  return {records.begin(), records.end()};
}

// One table: the first line carries the label and the directive, every eighth
// item begins a continuation line with the directive alone.
template <typename item_text>
void append_table(std::string& text, const std::string& label, const std::string& directive,
                  const std::vector<const sprite_code*>& records, item_text item) {
  text += label + "\t" + directive + "\t";
  int on_line = 0;
  for (const sprite_code* record : records) {
    if (on_line == ITEMS_PER_LINE) {
      text += "\n\t" + directive + "\t";
      on_line = 0;
    }
    if (on_line > 0) text += ",";
    text += item(*record);
    ++on_line;
  }
  text += "\n\n";
}

std::string dispatch_text(const std::string& name, int nb_bank,
                          const std::vector<const sprite_code*>& records) {
  // The highest sprite number; with no sprite it is -1, shown as the 32 bits it holds.
  uint32_t last_number = static_cast<uint32_t>(static_cast<int32_t>(records.size()) - 1);
  std::string text;
  text += "Draw" + name + "\tASL\t\t; A=Sprite Number ($0000-$" + format_hex4(last_number) + ")\n";
  text += "\tTAX\t\t; Y=Target Screen Address ($2000-$9D00)\n";
  text += "\tLDA\t" + name + "Num,X\t; Relative Sprite Number Table\n";
  text += "\tJMP\t(" + name + "Bank,X)\t; Bank Number Table\n";
  text += "\n";
  // HEX stores its digits in the order written; the 65C816 reads a word low byte
  // first, so each relative number is written with its two bytes swapped.
  append_table(text, name + "Num", "HEX", records, [](const sprite_code& record) {
    uint32_t number = static_cast<uint16_t>(record.relative_number);
    return format_hex4(((number & 0xFF) << 8) | (number >> 8));
  });
  append_table(text, name + "Bank", "DA", records, [&name](const sprite_code& record) {
    return name + "Bank" + format_bank_number(record.bank_number);
  });
  for (int bank = 0; bank < nb_bank; ++bank) {
    // The long call reaches the bank's entry code at offset 0. Where a bank lands
    // in memory is known only once the program has loaded it, so the bank byte is
    // the placeholder $AA in every stub, for the program to patch.
    text += name + "Bank" + format_bank_number(bank) + "\tJSL\t$AA0000\n";
    text += "\tPHK\n\tPLB\n\tRTS\n\n";
  }
  text += "*------------------------------------------------\n";
  return text;
}

}  // namespace

outcome<void, unwritten_source> write_dispatch_source(const std::string& name,
                                                      const std::string& path, int nb_bank) {
  std::string file_path = dispatch_source_name(path, name);
  try {
    std::string text = dispatch_text(name, nb_bank, sprite_records());
    if (write_file_atomically(file_path, text)) return {};
  } catch (const std::bad_alloc&) {
    // No room for the text: the source is not written, as when the disk refuses it.
  }
  return fail(unwritten_source{std::move(file_path)});
}

std::optional<numbering_gap> find_numbering_gap() {
  const std::vector<const sprite_code*> records = sprite_records();
  for (size_t n = 0; n < records.size(); ++n) {
    if (records[n]->sprite_index != static_cast<int32_t>(n)) {
      return numbering_gap{static_cast<int32_t>(n), records[n]->sprite_index};
    }
  }
  return std::nullopt;
}
