#pragma once
// Helpers shared by the sheet commands: the names of the files they write beside
// their inputs, and the load-and-convert step that every indexed command starts with.

#include <memory>
#include <string>

#include "picture/picture.h"

/// The path with its last four characters (normally ".gif") dropped, or the whole path when
/// its file-name part is shorter than four characters, so that a name never reaches a folder.
std::string output_stem(const std::string& path);

/// The name of a file written beside `path`: its output stem followed by `suffix`.
std::string output_name(const std::string& path, const std::string& suffix);

/// The GIF at `path` read and converted to an indexed picture; nothing when either step fails.
std::unique_ptr<picture> load_indexed_picture(const std::string& path);
