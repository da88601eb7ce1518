#pragma once
// Every file the programs write goes through here: whole, or not at all.

#include <string>
#include <string_view>

#include "base/outcome.h"

/// Writes `bytes` to `path` through a temporary file beside it, renamed over the target only
/// once every byte is written and the file closed: a failed write leaves no partial file and
/// the file it was to replace as it was. An existing target keeps its permissions, a link
/// keeps pointing at it, and a target closed to writing, or not a regular file, is refused;
/// the reason for a refusal or a failure is a text ready for a message.
outcome<void> write_file_atomically(const std::string& path, std::string_view bytes);
