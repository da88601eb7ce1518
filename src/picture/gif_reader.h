#pragma once
// The GIF reader's entry point for bytes already in memory, shared by load_gif
// and the fuzz target so that both run the very same decoder.

#include <cstddef>
#include <cstdint>

#include "base/outcome.h"
#include "picture/picture.h"

/// The largest picture the reader accepts, in pixels (16384 × 16384, 768 MB of colour):
/// a file announcing more is refused as unreadable rather than exhausting memory.
inline constexpr size_t GIF_MAX_PIXELS = size_t{1} << 28;

/// Reads the first image of the GIF held in `data`, exactly as load_gif reads a file;
/// `max_pixels` lowers the size limit (the fuzz target keeps its allocations small), and
/// `write_from_table` false walks every string through its chain of prefixes instead of
/// writing it from the string table eight bytes at a time, the slower way that the writes
/// from the table must always agree with.
outcome<gif_picture> load_gif_bytes(const uint8_t* data, size_t size,
                                    size_t max_pixels = GIF_MAX_PIXELS,
                                    bool write_from_table = true);
