#pragma once
// Helpers shared by the sheet commands: the names of the files they write beside
// their inputs.

#include <string>

#include "picture/picture.h"

/// The path with its last four characters (normally ".gif") dropped, or the whole path when
/// its file-name part is shorter than four characters, so that a name never reaches a folder.
std::string output_stem(const std::string& path);

/// The name of a file written beside `path`: its output stem followed by `suffix`.
std::string output_name(const std::string& path, const std::string& suffix);

/// Prints why the load step gave no picture for `path`: "Can't load GIF file" (or PNG) when
/// `name_format`, else "Can't load file", or the first partly transparent pixel.
void print_load_failure(const std::string& path, const picture_file_info& info, bool name_format);
