#pragma once
// The command line of tavik-build: GNU-style options read by CLI11 into build_options,
// and the readers of the option values, which the fuzz target drives too.

#include <optional>
#include <string>
#include <string_view>

#include "build/build.h"

/// A colour written RRGGBB or #RRGGBB, as a packed 0xRRGGBB; nothing for any other text.
std::optional<int32_t> parse_color_value(std::string_view text);

/// Two non-negative numbers joined by `separator` ("16x16", "2,3"); nothing for any other text.
std::optional<std::pair<int, int>> parse_pair_value(std::string_view text, char separator);

/// A rectangle written X,Y,W,H, of at least one pixel; nothing for any other text.
std::optional<sheet_rect> parse_rect_value(std::string_view text);

/// A list of variants ("mirror,odd", "none", ...) as variant bits; nothing for an unknown word.
std::optional<unsigned> parse_variants_value(std::string_view text);

/// The count of --colors, 2 to 16 colours with the background; nothing for any other text.
std::optional<int> parse_color_count_value(std::string_view text);

/// A name made a valid label: letters, digits and "_", never starting with a digit.
std::string label_from(std::string_view text);

/// Longest label taken: room for a name, its variant suffix and the dispatch source's own.
constexpr size_t MAX_LABEL_LENGTH = 64;

/// True when `text` is a label that the assembler and a C compiler both take.
bool is_valid_label(std::string_view text);

/// What reading the command line came to: go on and build, or leave with a status.
struct command_line_result {
  bool build = false;
  int status = BUILD_DONE;
};

/// Reads the arguments (argv[0] is the program) into `options`; help and version go to
/// standard output, errors to standard error.
command_line_result read_command_line(int argc, const char* const* argv, build_options& options);
