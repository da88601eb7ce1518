#pragma once
// The load file a program hands to the System Loader: the dispatch code in a segment of its
// own, each bank file in a bank-aligned segment, and the relocation records that let the
// loader place them all and join the dispatch code's long calls to the banks.

#include <cstdint>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "build/build.h"

/// A bank segment of the load file: its name (NAME00, NAMEErase00, ...) and its bank file's
/// bytes, which it holds unchanged.
struct load_bank {
  std::string name;
  std::string bytes;
};

/// The load file's name, NAME.omf.
std::string load_file_name(const build_record& record);

/// Where the long entries sit in the dispatch segment: DrawNAMEL at its start, the loader's
/// entry point, and with --erase EraseNAMEL right after it.
constexpr uint16_t DRAW_ENTRY_OFFSET = 0;
constexpr uint16_t ERASE_ENTRY_OFFSET = 8;

/// A load file's bytes, and the size of its dispatch segment in memory.
struct load_file {
  std::string bytes;
  size_t dispatch_bytes = 0;
};

/// The load file of `record`: its dispatch segment, then `banks`, the drawing's bank files
/// in order and after them the erase banks. It fails when the dispatch code and its tables
/// would not fit in one bank.
outcome<load_file> make_load_file(const build_record& record, const std::vector<load_bank>& banks);
