#pragma once
// Helpers shared by the sheet commands: the names of the files they write beside
// their inputs.

#include <string>

/// The path with its last four characters (normally ".gif") dropped, or the whole path when
/// its file-name part is shorter than four characters, so that a name never reaches a folder.
std::string output_stem(const std::string& path);

/// The name of a file written beside `path`: its output stem followed by `suffix`.
std::string output_name(const std::string& path, const std::string& suffix);
