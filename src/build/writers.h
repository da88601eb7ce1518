#pragma once
// The files that describe a build for the game and for tools: the include file of Draw
// numbers in the dispatch source's assembler syntax, the same numbers as a C enum, and the
// manifest of every form, bank and total.

#include <string>

#include "build/build.h"

/// The include file's name and text: one symbol a form, "HERO_WALK1 = 0".
std::string include_file_name(const build_record& record);
std::string include_text(const build_record& record);

/// The C header's name and text: the same numbers as an enum.
std::string header_file_name(const build_record& record);
std::string header_text(const build_record& record);

/// The manifest's name, NAME.json, and its text.
std::string manifest_file_name(const build_record& record);
std::string manifest_text(const build_record& record);

/// The manifest key and value that mark a folder as written by tavik-build.
constexpr const char* MANIFEST_MARK_KEY = "generator";
constexpr const char* MANIFEST_MARK_VALUE = "tavik-build";
