#pragma once
// The GIF reader's entry point for bytes already in memory, shared by load_gif
// and the fuzz target so that both run the very same decoder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "picture/picture.h"

/// The largest picture the reader accepts, in pixels (16384 × 16384, 768 MB of colour):
/// a file announcing more is refused as unreadable rather than exhausting memory.
inline constexpr size_t gif_max_pixels = size_t{1} << 28;

/// Reads the first image of the GIF held in `data`, exactly as load_gif reads a file;
/// `max_pixels` lowers the size limit (the fuzz target keeps its allocations small), and
/// `copy_strings` false walks every string through its chain of prefixes instead of copying
/// it from the string table eight bytes at a time, the slower way that the copies must
/// always agree with.
std::unique_ptr<rgb_image> load_gif_bytes(const uint8_t* data, size_t size,
                                          bool* complete = nullptr,
                                          size_t max_pixels = gif_max_pixels,
                                          bool copy_strings = true);

/// What a GIF says of its first image's colours besides its pixels: the colour table the
/// image uses (its local table, else the global one; empty when it has neither), in file
/// order, and the transparent entry of the graphic control extension before it, if any.
struct gif_tables {
  std::vector<int32_t> table;
  std::optional<int> transparent_index;
};

/// Reads the tables of the GIF held in `data`; what a damaged file leaves out stays empty.
gif_tables read_gif_tables(const uint8_t* data, size_t size);
