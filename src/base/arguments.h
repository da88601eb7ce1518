#pragma once
// The command line's parameters turned into values: colours, decimal numbers
// and the sorted list of files a path names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The value of a text of one to eight hexadecimal digits in either case; nothing for any
/// other text.
std::optional<uint32_t> read_hex(std::string_view digits);

/// The colour of six hexadecimal digits RRGGBB as 0xRRGGBB, or -1 for any other text.
int32_t parse_color(std::string_view text);

/// The paths a path parameter names, sorted; nothing when a wildcard matches no file.
std::optional<std::vector<std::string>> build_file_list(const std::string& path);

/// The files (never folders) of the pattern's folder whose names match its file-name part.
std::optional<std::vector<std::string>> find_files(const std::string& pattern);

/// Orders two paths without regard to ASCII letter case: negative, zero or positive.
int compare_file_names(const std::string& a, const std::string& b);

/// True when two words are equal without regard to ASCII letter case.
bool same_word(std::string_view a, std::string_view b);

/// The decimal number at the start of `text` as the C library reads one (leading blanks, an
/// optional sign, the digits up to the first other character; no digits give 0), or nothing
/// when its digits pass 2147483647.
std::optional<int64_t> read_decimal(std::string_view text);

/// The pieces of `text` between its separators: none for an empty text, and none after a
/// separator that ends it.
std::vector<std::string_view> split_text(std::string_view text, char separator);
