#pragma once
// The GIF reader's entry point for bytes already in memory, shared by load_gif
// and the fuzz target so that both run the very same decoder.

#include <cstddef>
#include <cstdint>
#include <memory>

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
