// The command line: CLI11 reads the words, the value readers below check each value, and
// the options are a table so that the help, the parser and the manual say the same.

#include "build/options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <iostream>

#include "build/library.h"

namespace {

// The words of --variants and the bits they stand for.
struct variant_word_entry {
  const char* word;
  unsigned bits;
};

constexpr variant_word_entry VARIANT_WORDS[] = {
    {"mirror", VARIANT_MIRROR}, {"flip", VARIANT_FLIP}, {"odd", VARIANT_ODD}, {"none", 0}};

// Gives nothing unless the whole text is decimal digits: "12" gives 12, while "12a", "+5" and an
// empty text are refused. Leading zeros pass, so "007" gives 7. The pair, rectangle and colour
// count readers below all rest on it, so none of them accepts a sign or a space.
std::optional<int> parse_count(std::string_view text) {
  int value = 0;
  // Digits only: the C++ reader would take "-0" for 0.
  if (text.empty() || text.size() > 9 || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit without reporting an error, so
  // comparing the end pointer is what refuses trailing text such as "16x".
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Each option that takes a value: its flags, the name of its value, its help, and what it
// does with the value; false refuses it.
struct value_option {
  const char* flags;
  const char* value_name;
  const char* help;
  // Writes straight into the options and may have stored a value it then refuses; false makes the
  // parse fail, so read_command_line returns without a build.
  bool (*apply)(const std::string& value, build_options& options);
};

bool apply_background(const std::string& value, build_options& options) {
  if (value == "auto") {
    // An empty background stands for "auto", so naming a colour is the only thing that fills it.
    options.background.reset();
    return true;
  }
  options.background = parse_color_value(value);
  return options.background.has_value();
}

bool apply_frame(const std::string& value, build_options& options) {
  options.frame = parse_color_value(value);
  return options.frame.has_value();
}

bool apply_grid(const std::string& value, build_options& options) {
  std::optional<std::pair<int, int>> size = parse_pair_value(value, 'x');
  // A zero size is refused here, which lets read_command_line take a zero cell_width to mean that
  // --grid itself was never given.
  if (!size || size->first == 0 || size->second == 0) return false;
  // Whichever grid option is applied first creates the grid and the others fill in their own
  // fields, so their order does not matter. It also means that --grid-offset, --grid-gap or
  // --grid-region alone leaves a grid without a cell size, which read_command_line refuses.
  if (!options.grid) options.grid.emplace();
  options.grid->cell_width = size->first;
  options.grid->cell_height = size->second;
  return true;
}

bool apply_grid_offset(const std::string& value, build_options& options) {
  std::optional<std::pair<int, int>> offset = parse_pair_value(value, ',');
  if (!offset) return false;
  if (!options.grid) options.grid.emplace();
  options.grid->offset_x = offset->first;
  options.grid->offset_y = offset->second;
  return true;
}

bool apply_grid_gap(const std::string& value, build_options& options) {
  std::optional<std::pair<int, int>> gap = parse_pair_value(value, ',');
  if (!gap) return false;
  if (!options.grid) options.grid.emplace();
  options.grid->gap_x = gap->first;
  options.grid->gap_y = gap->second;
  return true;
}

bool apply_grid_region(const std::string& value, build_options& options) {
  std::optional<sheet_rect> region = parse_rect_value(value);
  if (!region) return false;
  if (!options.grid) options.grid.emplace();
  options.grid->region = region;
  return true;
}

bool apply_layout(const std::string& value, build_options& options) {
  options.layout_path = value;
  return !value.empty();
}

bool apply_order(const std::string& value, build_options& options) {
  // Any word other than "extract" clears the flag, so the return value has to tell "reading" from
  // a misspelt word.
  options.extract_order = value == "extract";
  return value == "extract" || value == "reading";
}

bool apply_min_pixels(const std::string& value, build_options& options) {
  std::optional<int> count = parse_count(value);
  if (count) options.min_pixels = *count;
  return count.has_value();
}

bool apply_variants(const std::string& value, build_options& options) {
  std::optional<unsigned> bits = parse_variants_value(value);
  if (bits) options.variants = *bits;
  return bits.has_value();
}

bool apply_name(const std::string& value, build_options& options) {
  options.name = value;
  return is_valid_label(value);
}

bool apply_output(const std::string& value, build_options& options) {
  options.output = value;
  return !value.empty();
}

bool apply_palette(const std::string& value, build_options& options) {
  options.palette_path = value;
  return !value.empty();
}

bool apply_colors(const std::string& value, build_options& options) {
  // Zero doubles as "refused" here and as "not given" in read_command_line; it can't clash with a
  // real count, because the reader takes nothing below 2.
  options.colors = parse_color_count_value(value).value_or(0);
  return options.colors != 0;
}

bool apply_names(const std::string& value, build_options& options) {
  options.names_path = value;
  return !value.empty();
}

// A bank of RAM other than the screen's and bank $00: $02 to $7F, two hexadecimal digits.
bool apply_erase(const std::string& value, build_options& options) {
  // With exactly two hexadecimal digits assured, stoi below can neither throw nor stop early. The
  // casts matter because isxdigit is undefined for a negative char.
  if (value.size() != 2 || !std::isxdigit(static_cast<unsigned char>(value[0])) ||
      !std::isxdigit(static_cast<unsigned char>(value[1]))) {
    return false;
  }
  const int bank = std::stoi(value, nullptr, 16);
  // For example "1F" gives 31 and is kept, while "01" and "80" (128) fall just outside the range.
  if (bank < 0x02 || bank > 0x7F) return false;
  options.erase_bank = bank;
  return true;
}

// The rows must live as long as the parser, since declare_options captures each one by reference
// in its callback; a table at namespace scope does.
const value_option VALUE_OPTIONS[] = {
    {"-o,--output", "DIR", "the output folder (default: the bank object name)", apply_output},
    {"-n,--name", "NAME", "the bank object name, a label (default: from the first sheet)",
     apply_name},
    {"-b,--background", "RRGGBB|auto",
     "the background colour; auto (default) takes the sheet's transparent colour, else its "
     "upper-left pixel",
     apply_background},
    {"--frame", "RRGGBB", "cut the sprites framed in this colour first, as EXTRACT does",
     apply_frame},
    {"--grid", "WxH", "cut cells of W x H pixels from the upper left", apply_grid},
    {"--grid-offset", "X,Y", "the margin before the first cell", apply_grid_offset},
    {"--grid-gap", "X,Y", "the lines between the cells", apply_grid_gap},
    {"--grid-region", "X,Y,W,H", "cut the grid in this rectangle of the sheet only",
     apply_grid_region},
    {"--layout", "FILE",
     "cut the rectangles of a layout file: a JSON sheet description or NAME X Y W H lines",
     apply_layout},
    {"--order", "reading|extract",
     "number the free sprites in reading order (default) or in EXTRACT's order", apply_order},
    {"--min-pixels", "N", "drop every sprite of at most N pixels (default 0)", apply_min_pixels},
    {"-p,--palette", "FILE",
     "the game's palette: RRGGBB lines, a .gpl or .pal file, or a GIF or PNG picture",
     apply_palette},
    {"--colors", "N",
     "without -p: a palette of at most N colours (2 to 16, the background's included) made "
     "from the sheet's by median cut, each other colour drawn in its nearest",
     apply_colors},
    {"--variants", "LIST",
     "mirror, flip, odd, a list of them joined by commas, or none (default: odd, for drawing at "
     "any x)",
     apply_variants},
    {"--names", "FILE", "a name for each sprite in cut order, one a line", apply_names},
    {"--erase", "BB",
     "also an erase routine for each form, restoring its bytes from the same offsets of bank "
     "$BB ($02 to $7F), where the game keeps its clean background",
     apply_erase},
};

// Each option without a value: its flags, its help and where it is kept.
struct flag_option {
  const char* flags;
  const char* help;
  // A pointer to member, so that one constant table can serve whichever build_options object
  // declare_options is given.
  bool build_options::*target;
};

constexpr flag_option FLAG_OPTIONS[] = {
    {"--trim", "trim grid cells to their visible pixels", &build_options::trim},
    {"--nearest", "with -p: draw each colour the palette lacks in its nearest one",
     &build_options::nearest},
    {"--keep-duplicates", "compile every form, even one that draws as an earlier one",
     &build_options::keep_duplicates},
    {"-O,--optimize", "the optimiser's routine wherever it is faster", &build_options::optimize},
};

// Binds both tables to the parser. The callbacks and flags keep references to `options`, `quiet`
// and `verbose`, so all three must outlive the call to parse, which is when values are stored.
void declare_options(CLI::App& app, build_options& options, bool& quiet, bool& verbose) {
  for (const value_option& option : VALUE_OPTIONS) {
    app.add_option_function<std::string>(
           option.flags,
           [&options, &option](const std::string& value) {
             if (!option.apply(value, options)) {
               // ValidationError derives from ParseError, so a refused value reaches the same
               // handler in read_command_line as an unknown option and gets the same exit status.
               throw CLI::ValidationError(std::string(option.flags), "bad value '" + value + "'");
             }
           },
           option.help)
        ->type_name(option.value_name);
  }
  for (const flag_option& option : FLAG_OPTIONS) {
    app.add_flag(option.flags, options.*option.target, option.help);
  }
  app.add_flag("-q,--quiet", quiet, "say only what went wrong");
  app.add_flag("-v,--verbose", verbose, "say more: a line for every form");
  // A name without dashes makes this a positional argument, and the vector lets it take several
  // sheets.
  app.add_option("SHEET", options.sheets, "the sheets, GIF or PNG pictures")
      ->required()
      ->type_name("");
  app.set_version_flag("--version", std::string(BUILD_PROGRAM) + " " + BUILD_VERSION);
}

}  // namespace

std::optional<int32_t> parse_color_value(std::string_view text) {
  // The empty test guards front(). One leading "#" is dropped, so "#FF00FF" and "FF00FF" reach
  // read_color alike.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return read_color(text);
}

std::optional<std::pair<int, int>> parse_pair_value(std::string_view text, char separator) {
  // Splits at the first separator only. "16x16" splits at index 2 into 16 and 16; in "2,3,4" the
  // second part is "3,4", which parse_count refuses, so extra numbers never pass.
  size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  std::optional<int> first = parse_count(text.substr(0, at));
  std::optional<int> second = parse_count(text.substr(at + 1));
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
}

std::optional<int> parse_color_count_value(std::string_view text) {
  std::optional<int> count = parse_count(text);
  if (!count || *count < 2 || *count > int(MAX_PALETTE_COLORS)) return std::nullopt;
  return count;
}

std::optional<sheet_rect> parse_rect_value(std::string_view text) {
  std::optional<int> numbers[4];
  for (size_t n = 0; n < 4; ++n) {
    // The last number takes all the remaining text, so a fifth one, as in "1,2,3,4,5", leaves
    // "4,5" for parse_count to refuse. A missing comma before that ends the read at once.
    const size_t comma = n < 3 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return std::nullopt;
    numbers[n] = parse_count(text.substr(0, comma));
    if (!numbers[n]) return std::nullopt;
    // Drops the number and its comma: "8,0,16,24" becomes "0,16,24". After the last number there
    // is no comma, and the min keeps the prefix from running past the end of the text.
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  // X and Y may be zero, but a zero width or height would hold no pixel.
  if (*numbers[2] == 0 || *numbers[3] == 0) return std::nullopt;
  return sheet_rect{*numbers[0], *numbers[1], *numbers[2], *numbers[3]};
}

std::optional<unsigned> parse_variants_value(std::string_view text) {
  unsigned bits = 0;
  bool none = false;
  size_t words = 0;
  while (true) {
    size_t comma = text.find(',');
    // Without a comma, npos makes substr take all that is left, which is the last word. An empty
    // word, from an empty text or a stray comma as in "odd,", matches no entry and is refused.
    std::string_view word = text.substr(0, comma);
    const variant_word_entry* found = nullptr;
    for (const variant_word_entry& entry : VARIANT_WORDS) {
      if (word == entry.word) found = &entry;
    }
    // A repeated variant is refused because its bit is already set: "odd,odd" fails on the second
    // word. "none" has no bit to test, so its repeats are left to the word count after the loop.
    if (found == nullptr || (found->bits != 0 && (bits & found->bits) != 0)) return std::nullopt;
    none = none || found->bits == 0;
    bits |= found->bits;
    ++words;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // "none" stands alone.
  if (none && words > 1) return std::nullopt;
  return bits;
}

std::string label_from(std::string_view text) {
  std::string label;
  for (char c : text) {
    // Explicit ASCII ranges keep the result independent of the locale. Each other byte becomes one
    // "_", so a two-byte UTF-8 letter gives two.
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    label += keep ? c : '_';
  }
  // Covers both the empty text, which becomes "S", and a leading digit: "16x16.png" first becomes
  // "16x16_png" and then "S16x16_png".
  if (label.empty() || (label[0] >= '0' && label[0] <= '9')) label.insert(0, "S");
  return label;
}

bool is_valid_label(std::string_view text) {
  // A label is valid when label_from would leave it unchanged, so the two can't disagree on the
  // characters allowed. The length is tested here alone: label_from does not shorten, and its
  // result can still be too long.
  return !text.empty() && text.size() <= MAX_LABEL_LENGTH && label_from(text) == text;
}

// Parses first, then checks the combinations of options that no single value reader can see. Each
// refusal prints one message and returns at once, so only the first conflict is reported.
command_line_result read_command_line(int argc, const char* const* argv, build_options& options) {
  CLI::App app{"tavik-build: from sprite sheets to proven Apple IIgs bank files in one command",
               BUILD_PROGRAM};
  bool quiet = false;
  bool verbose = false;
  declare_options(app, options, quiet, verbose);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    std::cout << app.help();
    return {false, BUILD_DONE};
  } catch (const CLI::CallForVersion&) {
    std::cout << BUILD_PROGRAM << " " << BUILD_VERSION << "\n";
    return {false, BUILD_DONE};
  } catch (const CLI::ParseError& error) {
    std::cerr << BUILD_PROGRAM << ": " << error.what() << "\n";
    std::cerr << "Run '" << BUILD_PROGRAM << " --help' for the options.\n";
    return {false, BUILD_BAD_COMMAND_LINE};
  }
  // Quiet wins when both flags are given: 0 is quiet, 1 the default and 2 verbose.
  options.verbosity = quiet ? 0 : verbose ? 2 : 1;
  // Any --grid option creates the grid, so --frame with only --grid-gap is caught here, before the
  // missing cell size is looked at.
  if (options.frame && options.grid) {
    std::cerr << BUILD_PROGRAM << ": --frame and --grid are two layouts; give one of them\n";
    return {false, BUILD_BAD_COMMAND_LINE};
  }
  if (options.grid && options.grid->cell_width == 0) {
    std::cerr << BUILD_PROGRAM << ": --grid-offset, --grid-gap and --grid-region need --grid WxH\n";
    return {false, BUILD_BAD_COMMAND_LINE};
  }
  // An empty palette_path means that -p was not given, since apply_palette refuses an empty value.
  if (options.nearest && options.palette_path.empty()) {
    std::cerr << BUILD_PROGRAM
              << ": --nearest maps to the palette of -p FILE; without one, "
                 "--colors N makes a palette\n";
    return {false, BUILD_BAD_COMMAND_LINE};
  }
  if (options.colors != 0 && !options.palette_path.empty()) {
    std::cerr << BUILD_PROGRAM
              << ": --colors makes a palette and -p gives one; give one of them "
                 "(--nearest maps to the palette of -p)\n";
    return {false, BUILD_BAD_COMMAND_LINE};
  }
  if (!options.layout_path.empty() && (options.grid || options.frame)) {
    std::cerr << BUILD_PROGRAM
              << ": --layout is a layout of its own; give it without --grid and --frame\n";
    return {false, BUILD_BAD_COMMAND_LINE};
  }
  if (!options.layout_path.empty() && options.sheets.size() > 1) {
    std::cerr << BUILD_PROGRAM << ": --layout describes one sheet; give one sheet with it\n";
    return {false, BUILD_BAD_COMMAND_LINE};
  }
  // This accepts --trim with either a grid or a layout file; framed and free sprites have neither,
  // so it is refused for them.
  if (options.trim && !options.grid && options.layout_path.empty()) {
    std::cerr << BUILD_PROGRAM << ": --trim applies to --grid cells and --layout frames only\n";
    return {false, BUILD_BAD_COMMAND_LINE};
  }
  return {true, BUILD_DONE};
}
