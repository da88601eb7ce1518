// The long entry and the ca65 source. Both are made from the record alone, in Draw order, so
// that the same inputs give the same bytes.

#include "build/game_sources.h"

#include <initializer_list>
#include <vector>

namespace {

// The lines given, each ended by a line break.
std::string lines(std::initializer_list<std::string> given) {
  std::string text;
  for (const std::string& line : given) text += line + "\n";
  return text;
}

// Two decimal digits at least, as the bank files and the dispatch source's stubs number banks.
std::string bank_digits(size_t bank) {
  const std::string digits = std::to_string(bank);
  return digits.size() < 2 ? "0" + digits : digits;
}

// Items of a ca65 data directive, eight a line.
std::string data_lines(const std::string& directive, const std::vector<std::string>& items) {
  std::string text;
  for (size_t n = 0; n < items.size(); ++n) {
    text += n % 8 == 0 ? "\t" + directive + " " : ", ";
    text += items[n];
    if (n % 8 == 7 || n + 1 == items.size()) text += "\n";
  }
  return text;
}

// One dispatch of the ca65 source, DrawNAME's or EraseNAME's: the routine and its long entry,
// the tables by form number, a stub a bank and a segment a bank file, with their comments.
struct dispatch_block {
  std::string entry;   // DrawNAME or EraseNAME; its long entry has an L more
  std::string prefix;  // of its tables, stubs and bank segments: NAME or NAMEErase
  std::vector<std::pair<int, int>> placed;  // each form's bank and relative number
  const std::vector<bank_file_record>& banks;
  std::string routine_comment;  // of the table load
  std::string stub_comment;     // of the jump through the bank table
  std::string bank_comment;     // of a stub's long call
};

// The code of a dispatch: the long entry, the routine, its tables and its stubs. The tables
// and the stubs are reached through the data bank and the program bank, by 16-bit addresses:
// .loword keeps the linker's full addresses out of them.
std::string dispatch_code(const dispatch_block& block) {
  const std::string& entry = block.entry;
  const std::string& prefix = block.prefix;
  std::string text = lines({
      "\t.segment \"CODE\"",
      "",
      entry + "L:",
      "\tphb\t\t\t; the caller's data bank",
      "\tphk",
      "\tplb\t\t\t; " + entry + " reads its tables through the data bank",
      "\tjsr " + entry,
      "\tplb",
      "\trtl",
      "",
      entry + ":",
      "\tasl a",
      "\ttax",
      "\tlda .loword(" + prefix + "Num),x\t; " + block.routine_comment,
      "\tjmp (.loword(" + prefix + "Bank),x)\t; " + block.stub_comment,
      "",
  });
  std::vector<std::string> numbers;
  std::vector<std::string> stubs;
  for (const auto& [bank, relative] : block.placed) {
    numbers.push_back(std::to_string(relative));
    stubs.push_back(".loword(" + prefix + "Bank" + bank_digits(size_t(bank)) + ")");
  }
  text += prefix + "Num:\n" + data_lines(".word", numbers) + "\n";
  text += prefix + "Bank:\n" + data_lines(".word", stubs) + "\n";
  for (size_t bank = 0; bank < block.banks.size(); ++bank) {
    text += lines({
        prefix + "Bank" + bank_digits(bank) + ":",
        "\tjsl " + prefix + bank_digits(bank) + "\t; " + block.bank_comment,
        "\tphk",
        "\tplb",
        "\trts",
        "",
    });
  }
  return text;
}

// A segment a bank file of a dispatch, each named for its stub's long call.
std::string bank_segments(const dispatch_block& block) {
  std::string text;
  for (size_t bank = 0; bank < block.banks.size(); ++bank) {
    const std::string label = block.prefix + bank_digits(bank);
    text += lines({
        "\t.segment \"" + label + "\"",
        label + ":",
        "\t.incbin \"" + block.banks[bank].file + "\"",
        "",
    });
  }
  return text;
}

}  // namespace

std::string entry_source_name(const build_record& record) { return record.name + "Entry.txt"; }

std::string entry_source_text(const build_record& record) {
  const std::string draw = "Draw" + record.name;
  const std::string rule = "*------------------------------------------------";
  return lines({
      rule,
      "* " + draw + "L, written by tavik-build: the long entry of " + draw + ".",
      "* JSL here from any bank with any data bank, A = form number, Y = screen",
      "* address, 16-bit registers; it returns by RTL with the caller's data bank.",
      "* Assemble it beside " + record.dispatch_file + ", in the same bank.",
      draw + "L\tPHB\t\t; the caller's data bank",
      "\tPHK",
      "\tPLB\t\t; " + draw + " reads its tables through the data bank",
      "\tJSR\t" + draw,
      "\tPLB\t\t; the caller's data bank again",
      "\tRTL",
      rule,
  });
}

std::string ca65_source_name(const build_record& record) { return record.name + ".s"; }

std::string ca65_source_text(const build_record& record) {
  const std::string& name = record.name;
  const std::string draw = "Draw" + name;
  std::string text = lines({
      "; " + ca65_source_name(record) + ", written by tavik-build: " + draw + " and " + draw +
          "L for ca65.",
      "; " + draw + ": JSR here with A = form number, Y = screen address, 16-bit registers",
      "; and the data bank set to this code's bank. " + draw + "L: JSL here from any bank",
      "; with any data bank; it returns by RTL with the caller's data bank.",
      "; Each bank file is in a segment of its own (" + name + "00, ...): the linker",
      "; configuration places each at offset $0000 of a bank of its own, where its entry",
      "; code must be, and the stubs' long calls reach them there.",
      "\t.p816",
      "\t.a16",
      "\t.i16",
      "",
      "\t.include \"" + name + ".inc\"",
      "\t.export " + draw + ", " + draw + "L",
  });
  if (record.erase_bank) text += "\t.export Erase" + name + ", Erase" + name + "L\n";
  for (const sprite_form& form : record.forms) {
    text += "\t.export " + form.name + ", " + form.name + "_X, " + form.name + "_Y\n";
  }
  // The palette's 16 words, which the include file defines whatever the palette's size.
  for (int word = 0; word < 16; ++word) {
    text += "\t.export " + name + "Palette" + std::to_string(word) + "\n";
  }

  dispatch_block drawing{draw,
                         name,
                         {},
                         record.banks,
                         "the form's routine in its bank",
                         "the stub of the form's bank",
                         "the bank's entry code, which picks the routine by A"};
  for (const routine_result& routine : record.routines) {
    drawing.placed.emplace_back(routine.bank, routine.relative);
  }
  text += "\n" + dispatch_code(drawing);
  // With --erase: EraseNAME and EraseNAMEL, their tables and stubs, and the erase banks'
  // segments (NAMEErase00, ...), as the drawing's.
  if (record.erase_bank) {
    dispatch_block erasing{"Erase" + name,
                           name + "Erase",
                           {},
                           record.erase_banks,
                           "the form's erase routine in its bank",
                           "the stub of its bank",
                           "the erase bank's entry code"};
    for (const routine_result& routine : record.routines) {
      erasing.placed.emplace_back(routine.erase_bank, routine.erase_relative);
    }
    text += dispatch_code(erasing) + bank_segments(erasing);
  }
  text += bank_segments(drawing);
  return text;
}
