#pragma once
// Erasing: the screen bytes each form's drawing changes, and the sources a game assembles to
// call the erase routines, which restore those bytes from a clean copy of the background.

#include <initializer_list>
#include <string>
#include <vector>

#include "build/build.h"

/// The bytes a drawing of `image` changes, a span for each run of them on a line: a byte
/// whose two pixels are both background is left as it is.
std::vector<dirty_span> dirty_spans(const number_picture& image);

/// The erase dispatch source, NAMEEraseSrc.txt, from the one BANK's writer gave for the erase
/// banks (bank object NAMEErase): its routine is named EraseNAME, and EraseNAMEL, the long
/// entry, follows it; nothing else changes.
std::string erase_source_name(const build_record& record);
std::string erase_source_text(const build_record& record, const std::string& bank_source);
