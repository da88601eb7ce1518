#pragma once
// The sources a game assembles beside the bank files: the long entry of the dispatch code in
// the dispatch source's syntax, and the whole dispatch code for ca65, whose linker places the
// bank files itself.

#include <string>

#include "build/build.h"

/// The long entry's file name, NAMEEntry.txt, and its text: DrawNAMEL, which a program calls
/// by JSL from any bank with any data bank, for the dispatch source's assembler.
std::string entry_source_name(const build_record& record);
std::string entry_source_text(const build_record& record);

/// The ca65 source's file name, NAME.s, and its text: DrawNAME, DrawNAMEL, the tables, the
/// stubs and every bank file in a segment of its own, with the Draw numbers exported.
std::string ca65_source_name(const build_record& record);
std::string ca65_source_text(const build_record& record);
