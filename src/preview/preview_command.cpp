// tavik-preview's command line and its run: the dispatch source read, every
// sprite run from its bank file, the sheet written, the table printed and,
// with the pictures given, every sprite proved against its picture.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "bank/bank.h"
#include "base/arguments.h"
#include "base/platform.h"
#include "compiler/compiler.h"
#include "preview/preview.h"

namespace {

// Parses the arguments into preview_options, then works through the steps in preview: a build
// folder's manifest first, since it supplies the dispatch source, then the tables, the pictures,
// the runs, the table, the sheet and the comparison. The position in tables.sprites is the Draw
// number, and runs, cells, rows and paired pictures are all indexed by it, so a sprite that fails
// still keeps its place. Bad input or a sheet that fails ends the run at once, while a sprite's
// fault is reported, the rest go on, and the exit status shows it at the end.
constexpr int EXIT_FINE = 0;
constexpr int EXIT_SPRITE_FAULT = 1;
constexpr int EXIT_BAD_INPUT = 2;
// A screen pixel is half a byte, so colour numbers run from 0 to 15. The refusal in
// parse_arguments spells the 16 out and has to change with this.
constexpr size_t MAX_COLORS = 16;
constexpr int DEFAULT_SCALE = 2;
// Must stay a single digit, because read_scale accepts exactly one character.
constexpr int MAX_SCALE = 8;

// The limits in this text are written by hand: the scale range and its default, the 16 colours,
// the listed differences and the cycle bound. A change to one of those constants has to be made
// here too.
constexpr const char* USAGE_TEXT =
    "Usage: tavik-preview [OPTION]... DISPATCH_SOURCE [COLOR]...\n"
    "  or:  tavik-preview [OPTION]... BUILD_FOLDER\n"
    "Runs every sprite of the bank files that tavik BANK wrote, the way the dispatch\n"
    "source's Draw routine calls it, in a 65C816 simulator; draws what each routine\n"
    "drew on one GIF sheet and prints a table of its bytes and cycles.\n"
    "\n"
    "DISPATCH_SOURCE is the NAMESrc.txt that BANK wrote; the bank files NAME00.bin,\n"
    "NAME01.bin... are read from its folder. For every sprite number the bank's entry\n"
    "code is called with a long call to its offset 0, the relative number in A, the\n"
    "screen address in Y and 16-bit registers, and the routine runs to its RTL.\n"
    "\n"
    "COLORs are the palette in the form CODE takes it: up to 16 colours RRGGBB, the\n"
    "colour of colour number 0 first. Colour numbers without one take a default\n"
    "palette. With --sprites they also map the pictures' colours, as in CODE.\n"
    "\n"
    "BUILD_FOLDER is a folder that tavik-build wrote: its manifest gives the dispatch\n"
    "source, the palette, the background and the names of the forms, and every\n"
    "sprite is compared with the build's picture sprite_NNN.gif of its Draw number.\n"
    "Nothing is written into a tavik-build folder: the sheet only with -o.\n"
    "\n"
    "Options:\n"
    "  -o, --output SHEET, --sheet SHEET\n"
    "                        write the sheet to SHEET (default: NAMEPreview.gif\n"
    "                        beside the dispatch source, unless that is in a\n"
    "                        tavik-build folder, whose own preview sheet it is)\n"
    "      --scale N         enlarge the sheet N times, 1 to 8 (default: 2)\n"
    "      --sprites PATH    the sprite pictures that CODE compiled, GIF or PNG (a *\n"
    "                        wildcard allowed; quote it): compare every drawn sprite\n"
    "                        with its picture pixel by pixel, report every difference\n"
    "                        (at most 20 listed a sprite, the rest counted)\n"
    "      --background RRGGBB\n"
    "                        the pictures' background colour (needed with --sprites)\n"
    "  -h, --help            show this text and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "The sheet shows each sprite in a cell, numbered by its Draw sprite number,\n"
    "over a checkerboard wherever the routine left the screen as it was; a cell in\n"
    "the error colour marks a sprite that did not run, and pixels in it a colour\n"
    "that depended on what the screen held. The size of a sprite is what its\n"
    "routine changed: it is run over a screen of colour 0 and over one of colour\n"
    "15, and a pixel that ends equal in both was drawn.\n"
    "\n"
    "The table gives for each sprite its bank, its relative number, the routine's\n"
    "bytes, the cycles of the bank's entry code and of the routine, their sum in\n"
    "microseconds at 2.8 MHz and as a share of a 60 Hz frame, and the totals.\n"
    "\n"
    "Pictures are matched to sprites by their code files (name.txt beside name.gif),\n"
    "in the order of the number after the last '_' in the code files' names, as BANK\n"
    "numbers them; a picture without a code file is reported, since no sprite draws\n"
    "it. When no picture has a code file beside it, the numbers in the pictures'\n"
    "own names give the order. The last column of a picture of odd width is never\n"
    "drawn and is not compared.\n"
    "\n"
    "Exit status: 0 when every sprite ran (and matches its picture), 1 when a\n"
    "sprite did not run, broke a rule of the machine or differs from its picture,\n"
    "2 for a bad command line, a file that is not a dispatch source, or a sheet\n"
    "that cannot be written. A routine that has not returned after 1000000 cycles\n"
    "is stopped.\n";

// Either source or folder is set by parse_arguments. With a folder, take_build_folder later fills
// source, colors, sprites and background, so the steps after it read the same fields in both
// cases.
struct preview_options {
  std::string source;
  std::string folder;  // a tavik-build folder: the manifest gives the rest
  std::string output;
  std::vector<int32_t> colors;
  std::optional<std::string> sprites;
  // Optional because 0 is itself a colour, black, and could not stand for "not given".
  std::optional<int32_t> background;
  int scale = DEFAULT_SCALE;
  bool help = false;
  bool version = false;
};

// Messages go to stderr, which keeps them apart from the table and the sheet line on stdout. The
// text is passed as an argument and not as the format, so a '%' in a file name is printed as it
// is.
void complain(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", PREVIEW_PROGRAM, text.c_str());
}

// The result is false so that the parsing functions can report and refuse in one return statement.
bool usage_error(const std::string& text) {
  complain(text);
  std::fprintf(stderr, "Try '%s --help' for more information.\n", PREVIEW_PROGRAM);
  return false;
}

// Takes one digit from '1' to '8': "8" gives 8, "9" lies above '0' + 8, and "10" fails on its
// length. On failure scale keeps its earlier value.
bool read_scale(const std::string& text, int& scale) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + MAX_SCALE) return false;
  scale = text[0] - '0';
  return true;
}

// An option's value: the next word, or the text after "=" in "--option=value".
bool option_value(const std::vector<std::string>& args, size_t& at, const std::string& inline_value,
                  bool has_inline, std::string& value) {
  // An inline value may be empty, as in "--output=", and still counts as given.
  if (has_inline) {
    value = inline_value;
    return true;
  }
  if (at + 1 >= args.size()) return false;
  // Moving `at` onto the value makes the loop in parse_arguments step past it; otherwise the value
  // would be read again as an operand or option. A value that begins with '-' is taken as it
  // stands.
  value = args[++at];
  return true;
}

// Handles the option at args[at] and leaves `at` on the last word it used. It gives false once it
// has reported an error.
bool take_option(const std::vector<std::string>& args, size_t& at, preview_options& options) {
  std::string word = args[at];
  std::string inline_value;
  size_t equals = word.find('=');
  // Only long options are split at '='. "--scale=3" becomes "--scale" and "3", while "-o=x" stays
  // whole and is refused as unknown.
  bool has_inline = word.rfind("--", 0) == 0 && equals != std::string::npos;
  if (has_inline) {
    inline_value = word.substr(equals + 1);
    word = word.substr(0, equals);
  }
  // The assignment yields true, which is also the answer that the option was accepted.
  if (word == "-h" || word == "--help") return options.help = true;
  if (word == "--version") return options.version = true;
  std::string value;
  if (word == "--sheet") word = "--output";
  // An option that takes a value has to be named here as well as in the chain below, whose last
  // branch takes whatever is left as --background.
  if (word == "-o" || word == "--output" || word == "--scale" || word == "--sprites" ||
      word == "--background") {
    if (!option_value(args, at, inline_value, has_inline, value)) {
      return usage_error("option '" + word + "' needs a value");
    }
  } else {
    return usage_error("unknown option '" + word + "'");
  }
  if (word == "-o" || word == "--output") {
    options.output = value;
  } else if (word == "--scale") {
    if (!read_scale(value, options.scale))
      return usage_error("the scale must be 1 to 8, not '" + value + "'");
  } else if (word == "--sprites") {
    options.sprites = value;
  } else {
    // parse_color gives a negative number for text that is no colour.
    int32_t color = parse_color(value);
    if (color < 0) return usage_error("the background '" + value + "' is not a colour RRGGBB");
    options.background = color;
  }
  return true;
}

// Options and operands may be mixed in any order; the operands are collected first and judged
// after the loop. A lone "-" counts as an operand, as does every word after "--".
bool parse_arguments(const std::vector<std::string>& args, preview_options& options) {
  std::vector<std::string> operands;
  bool only_operands = false;
  for (size_t at = 0; at < args.size(); ++at) {
    const std::string& word = args[at];
    if (!only_operands && word == "--") {
      only_operands = true;
    } else if (!only_operands && word.size() > 1 && word[0] == '-') {
      if (!take_option(args, at, options)) return false;
    } else {
      operands.push_back(word);
    }
  }
  // Tested before the operands, so that --help or --version works without a dispatch source. A bad
  // option among the arguments has already been refused by then.
  if (options.help || options.version) return true;
  if (operands.empty()) return usage_error("no dispatch source given");
  std::error_code error;
  // With the error_code form a path that cannot be examined does not throw; it counts as no
  // directory and is taken for a dispatch source.
  if (std::filesystem::is_directory(operands[0], error)) {
    options.folder = operands[0];
    if (operands.size() > 1) return usage_error("a build folder's manifest gives its colours");
    if (options.sprites || options.background) {
      return usage_error("a build folder's manifest gives its pictures and their background");
    }
    return true;
  }
  options.source = operands[0];
  for (size_t n = 1; n < operands.size(); ++n) {
    int32_t color = parse_color(operands[n]);
    if (color < 0) return usage_error("'" + operands[n] + "' is not a colour RRGGBB");
    options.colors.push_back(color);
  }
  if (options.colors.size() > MAX_COLORS) return usage_error("more than 16 colours given");
  // This check and the one for a lone --background tie the two options together, which lets
  // compare_all dereference both without testing them.
  if (options.sprites && !options.background) {
    return usage_error("--sprites needs the pictures' --background colour");
  }
  if (options.sprites && options.colors.empty()) {
    return usage_error("--sprites needs the colour list after the dispatch source, as for CODE");
  }
  if (options.background && !options.sprites) {
    return usage_error("--background is only used with --sprites");
  }
  return true;
}

// Every sprite's bank file, loaded once, or why it cannot be.
class bank_files {
 public:
  // Both arguments are kept by reference, so they must outlive this object; in run_all they are
  // the caller's and do.
  bank_files(const std::string& source, const dispatch_tables& tables)
      : source_(source), tables_(tables) {}

  // The bank of a sprite, or why there is none.
  outcome<const bank_image*> find(const dispatch_item& item) {
    // Both checks on the bank number come before a file name is formed, so a sprite without a
    // usable bank costs no file access.
    if (item.bank_number < 0) {
      return fail("no bank took it: the bank table names " + item.bank_label +
                  ", a bank that does not exist");
    }
    const std::vector<int>& stubs = tables_.stub_banks;
    if (std::find(stubs.begin(), stubs.end(), item.bank_number) == stubs.end()) {
      return fail("the bank table names " + item.bank_label +
                  ", but the dispatch source has no such bank");
    }
    // A failed load is remembered like a good one: the file is tried once, and each sprite of that
    // bank still gets the reason.
    auto known = loaded_.find(item.bank_number);
    if (known == loaded_.end()) {
      const std::string file = bank_file_name(source_, tables_.name, item.bank_number);
      outcome<bank_image> image = load_bank_image(file);
      if (!image) image = fail("the bank file '" + file + "' " + image.error());
      known = loaded_.emplace(item.bank_number, std::move(image)).first;
    }
    if (!known->second) return fail(known->second.error());
    // The pointer stays good while this object lives, since adding to a std::map does not move the
    // entries already in it.
    return &*known->second;
  }

 private:
  const std::string& source_;
  const dispatch_tables& tables_;
  std::map<int, outcome<bank_image>> loaded_;
};

// Gives a message's subject, for example "sprite 5 (" + label + ", routine 2)", where 5 is the
// Draw number and 2 the number within the bank.
std::string sprite_name(int number, const dispatch_item& item) {
  return "sprite " + std::to_string(number) + " (" + item.bank_label + ", routine " +
         std::to_string(item.relative_number) + ")";
}

// Runs every sprite; gives false when any of them failed. Sprites that name the same
// routine share one run: it draws the same whatever the sprite number.
bool run_all(const std::string& source, const dispatch_tables& tables,
             std::vector<std::shared_ptr<const sprite_run>>& runs) {
  bank_files banks(source, tables);
  std::map<std::pair<int, int>, std::shared_ptr<const sprite_run>> known;
  bool all_ran = true;
  for (size_t n = 0; n < tables.sprites.size(); ++n) {
    const dispatch_item& item = tables.sprites[n];
    const outcome<const bank_image*> bank = banks.find(item);
    if (!bank) {
      complain(sprite_name(int(n), item) + ": " + bank.error());
      // An empty pointer holds the sprite's place; without it the later runs would slip to lower
      // Draw numbers.
      runs.emplace_back();
      all_ran = false;
      continue;
    }
    // A new key starts with an empty pointer, and as `run` refers to the map's own entry, filling
    // it below is what shares the run with later sprites.
    std::shared_ptr<const sprite_run>& run = known[{item.bank_number, item.relative_number}];
    if (!run) run = std::make_shared<const sprite_run>(run_sprite(**bank, item.relative_number));
    runs.push_back(run);
    // The faults of a shared run are repeated for each sprite that uses it. A routine can return
    // and still have faults, so all_ran may be false for a sprite that is drawn on the sheet.
    for (const std::string& fault : run->faults) {
      complain(sprite_name(int(n), item) + ": " + fault);
      all_ran = false;
    }
  }
  return all_ran;
}

// The pictures given, in the order of the Draw numbers of their routines, and the pictures
// that no routine can be drawing.
struct picture_pairing {
  // The index is the Draw number, whatever number the file name carries.
  std::vector<std::string> by_draw_number;
  std::vector<std::string> without_code_file;
};

// Pairs the pictures with the routines by their code files, `name.txt` beside `name.gif`: BANK
// gives its routines their Draw numbers in the order of the numbers in the code files' names,
// so a picture whose code file is missing, which no routine draws, must not take the number
// of the next one. When no picture has a code file beside it, the pictures are taken to stand
// apart from the code files and are numbered in the order of the numbers in their own names.
std::optional<picture_pairing> pair_pictures(const std::string& path) {
  std::optional<std::vector<std::string>> list = build_file_list(path);
  if (!list || list->empty()) return std::nullopt;
  picture_pairing pairing;
  std::vector<std::pair<int64_t, std::string>> numbered;
  for (const std::string& picture : *list) {
    const std::string code_file = derived_file_name(picture, ".txt");
    std::error_code error;
    if (!std::filesystem::is_regular_file(code_file, error)) {
      pairing.without_code_file.push_back(picture);
      continue;
    }
    // BANK's rule, as BANK read this code file's number to give its routine a Draw number.
    const outcome<int32_t> number = read_sprite_index(code_file);
    // A code file without a readable number gets -1 and so sorts before those numbered from 0 up.
    numbered.emplace_back(number ? *number : -1, picture);
  }
  // Not one code file was found, so by now the whole list stands in without_code_file. It is
  // cleared, or compare_all would count each picture as a difference.
  if (numbered.empty()) {
    pairing.without_code_file.clear();
    // CODE's rule: these pictures stand apart from their code files, and CODE read the number
    // of each routine from its picture's name.
    for (const std::string& picture : *list)
      numbered.emplace_back(sprite_number_of(picture), picture);
  }
  // Sorting is by value, not by text: numbers 10, 2 and 7 become 2, 7, 10 and take Draw numbers 0,
  // 1 and 2. Pictures with equal numbers keep the order of the file list.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [number, picture] : numbered) pairing.by_draw_number.push_back(std::move(picture));
  return pairing;
}

// Compares every sprite with its picture; gives the number of sprites that differ.
size_t compare_all(const preview_options& options, const picture_pairing& pairing,
                   const dispatch_tables& tables,
                   const std::vector<std::shared_ptr<const sprite_run>>& runs) {
  for (const std::string& picture : pairing.without_code_file) {
    complain("picture '" + picture + "': there is no code file '" +
             derived_file_name(picture, ".txt") + "' beside it, so no sprite draws it");
  }
  // Pictures without a code file are counted at the start, as the loop below does not meet them.
  size_t differing = pairing.without_code_file.size();
  const std::vector<std::string>& pictures = pairing.by_draw_number;
  // Runs to the longer of the two lists, so that leftovers on either side are reported: with 3
  // sprites and 5 pictures, pictures 3 and 4 have no sprite.
  for (size_t n = 0; n < std::max(pictures.size(), runs.size()); ++n) {
    // Must come before sprite_name, because tables.sprites has as many entries as runs and has
    // none at this index.
    if (n >= runs.size()) {
      complain("picture '" + pictures[n] + "': there is no sprite " + std::to_string(n) +
               " in the dispatch source");
      ++differing;
      continue;
    }
    std::string name = sprite_name(int(n), tables.sprites[n]);
    if (n >= pictures.size()) {
      complain(name + ": no picture for it among '" + *options.sprites + "'");
      ++differing;
      continue;
    }
    const outcome<mapped_picture> picture =
        load_mapped_picture(pictures[n], *options.background, options.colors);
    if (!picture) {
      complain(name + ": " + picture.error());
      ++differing;
      continue;
    }
    // The pointer is empty when no bank was found, and `returned` is false when the routine did
    // not come back; in both cases there are no drawn pixels to compare.
    if (!runs[n] || !runs[n]->returned) {
      complain(name + ": not compared with '" + pictures[n] + "', since it did not run");
      ++differing;
      continue;
    }
    std::vector<std::string> differences = compare_with_picture(runs[n]->drawn, *picture);
    for (const std::string& difference : differences) {
      complain(name + " against '" + pictures[n] + "': " + difference);
    }
    // A sprite counts once, however many of its pixels differ.
    if (!differences.empty()) ++differing;
  }
  return differing;
}

// The options and pictures of a tavik-build folder, from its manifest: the build's pictures
// in Draw number order, the names of each number's forms.
outcome<picture_pairing> take_build_folder(preview_options& options,
                                           std::vector<std::string>& names) {
  outcome<build_manifest> manifest = read_build_manifest(options.folder);
  if (!manifest) return fail(manifest.error());
  options.source = manifest->dispatch_source;
  options.colors = manifest->palette;
  options.background = manifest->background;
  // Pairing does not use this pattern, as the pictures are listed below. It is there for
  // compare_all, which names it when a sprite has no picture.
  options.sprites = (std::filesystem::path(options.folder) / "sprite_*.gif").string();
  picture_pairing pairing;
  // A number without forms still gets a picture path and an empty name, so positions in both lists
  // remain Draw numbers. Two forms "a" and "b" of one number are joined as "a b".
  for (size_t number = 0; number < manifest->names.size(); ++number) {
    pairing.by_draw_number.push_back(build_picture_path(options.folder, number));
    std::string joined;
    for (const std::string& name : manifest->names[number]) {
      joined += (joined.empty() ? "" : " ") + name;
    }
    names.push_back(std::move(joined));
  }
  return pairing;
}

// The sheet's file, or nothing when the sheet is not to be written: a tavik-build folder's
// files are the build's, its preview sheet among them, so only -o writes one there.
std::optional<std::string> sheet_path(const preview_options& options, const std::string& name) {
  if (!options.output.empty()) return options.output;
  if (!options.folder.empty()) return std::nullopt;
  const std::string folder = folder_prefix(options.source);
  // A source given as a bare file name has an empty folder prefix, which stands for the current
  // folder.
  if (is_build_folder(folder.empty() ? "." : folder)) return std::nullopt;
  return folder + name + "Preview.gif";
}

int preview(preview_options& options) {
  std::optional<picture_pairing> pictures;
  std::vector<std::string> names;
  if (!options.folder.empty()) {
    outcome<picture_pairing> taken = take_build_folder(options, names);
    if (!taken) {
      complain("'" + options.folder + "' " + taken.error());
      return EXIT_BAD_INPUT;
    }
    pictures = std::move(*taken);
  }
  const outcome<dispatch_tables> tables = read_dispatch_file(options.source);
  if (!tables) {
    complain("'" + options.source + "' " + tables.error());
    return EXIT_BAD_INPUT;
  }
  // For a build folder the pictures are already set, and pairing by code files is skipped.
  if (options.sprites && !pictures) {
    pictures = pair_pictures(*options.sprites);
    if (!pictures) {
      complain("no sprite picture matches '" + *options.sprites + "'");
      return EXIT_BAD_INPUT;
    }
  }
  std::vector<std::shared_ptr<const sprite_run>> runs;
  bool fine = run_all(options.source, *tables, runs);

  std::vector<sheet_cell> cells;
  std::vector<table_row> rows;
  for (size_t n = 0; n < runs.size(); ++n) {
    const sprite_run* run = runs[n].get();
    // Cells and rows point into `runs` and `tables` and copy nothing, so neither may change while
    // they are in use. A null drawing marks a sprite that did not return.
    cells.push_back({int(n), run && run->returned ? &run->drawn : nullptr});
    rows.push_back({int(n), &tables->sprites[n], run, n < names.size() ? names[n] : ""});
  }
  // Printed before the sheet is tried, so the table is still there when the sheet fails.
  print_preview_table(rows);
  const std::optional<std::string> sheet = sheet_path(options, tables->name);
  if (!sheet) {
    std::printf("Sheet: not written in the tavik-build folder (-o SHEET writes one)\n");
  }
  // Without a sheet this is a success with the scale asked for, so the failure branches below, one
  // of which dereferences `sheet`, are passed over.
  const outcome<int, sheet_failure> written =
      sheet ? save_preview_sheet(*sheet, cells, preview_palette(options.colors), options.scale)
            : outcome<int, sheet_failure>(options.scale);
  if (!written && written.error() == sheet_failure::too_large) {
    complain("the sheet of " + std::to_string(cells.size()) +
             " sprites would pass the bounds of a GIF file or " +
             std::to_string(PREVIEW_SHEET_PIXELS) + " pixels; no sheet written");
    return EXIT_BAD_INPUT;
  }
  if (!written) {
    complain("cannot write the sheet '" + *sheet + "'");
    return EXIT_BAD_INPUT;
  }
  // The scale really used, which can differ from the one asked for; the message then names it.
  const int scale = *written;
  if (sheet && scale == options.scale) {
    std::printf("Sheet: %s\n", sheet->c_str());
  } else if (sheet) {
    std::printf("Sheet: %s (enlarged %d times only, to stay within %ld pixels)\n", sheet->c_str(),
                scale, PREVIEW_SHEET_PIXELS);
  }
  if (pictures) {
    size_t differing = compare_all(options, *pictures, *tables, runs);
    if (differing == 0) {
      std::printf("All %zu sprites match their pictures.\n", runs.size());
    } else {
      // The total takes in what has no partner: 3 sprites, 4 paired pictures and 1 without a code
      // file give max(3, 4) + 1 = 5, matching how compare_all counts.
      std::printf("%zu of %zu sprites do not match their pictures.\n", differing,
                  std::max(runs.size(), pictures->by_draw_number.size()) +
                      pictures->without_code_file.size());
      fine = false;
    }
  }
  return fine ? EXIT_FINE : EXIT_SPRITE_FAULT;
}

}  // namespace

// Help wins when both --help and --version are given. A refused command line has already been
// explained on stderr, so only the status is left to return.
int preview_command(const std::vector<std::string>& args) {
  preview_options options;
  if (!parse_arguments(args, options)) return EXIT_BAD_INPUT;
  if (options.help) {
    std::fputs(USAGE_TEXT, stdout);
    return EXIT_FINE;
  }
  if (options.version) {
    std::printf("%s 1.0\n", PREVIEW_PROGRAM);
    return EXIT_FINE;
  }
  return preview(options);
}
