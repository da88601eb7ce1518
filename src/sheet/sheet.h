#pragma once
// The sprite-sheet commands: cutting sprites out of sheets, their variants,
// duplicate removal, batch renaming and the overview sheet.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "picture/picture.h"

/// A rectangle of a sheet, columns left to right and rows top to bottom, inclusive.
struct sprite_box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

/// The width a sprite is stored at: a multiple of 4 pixels, two screen bytes.
int stored_width(int width);

/// The part of `box` left when its edge rows and columns of `background` are dropped, in the
/// order top, bottom, left, right; one row and one column always stay. `pixels` are the sheet's,
/// `width` a row; Pixel is a palette index (uint8_t) or a packed colour (int32_t).
template <typename Pixel>
sprite_box trim_margins(const std::vector<Pixel>& pixels, int width, sprite_box box,
                        Pixel background);

/// A sprite the search found: its box, and for a framed sprite the outline of its frame.
struct found_sprite {
  sprite_box box;
  std::optional<sprite_box> outline;
};

/// What the sprite search's `take` gives for a sprite: go on, or the code that stops the search.
using sprite_taken = outcome<void, int>;

/// Finds the sprites of a sheet as EXTRACT cuts them: with a frame colour the framed ones first
/// (each frame's interior without its margins), then the free ones (each the box grown from its
/// first pixel over every pixel it touches); every search reads row by row. `take` sees each
/// sprite while `pixels` still holds it; then its outline or box is erased to `background`. A
/// code that `take` stops with stops the search and is given back; success when every sprite
/// was taken.
template <typename Pixel>
sprite_taken find_sprites(std::vector<Pixel>& pixels, int width, int height, Pixel background,
                          std::optional<Pixel> frame,
                          const std::function<sprite_taken(const found_sprite&)>& take);

/// Why a variant picture was not built.
enum class variant_failure { empty_picture, no_memory };

/// A variant picture with the source's palette, or why there is none.
using variant_result = outcome<picture, variant_failure>;

/// The left-right mirror of a sprite about its content, so that the padding columns stay on the
/// right; an empty picture has none.
variant_result build_mirror(const picture& source, uint8_t background);

/// The sprite upside down.
variant_result build_flip(const picture& source, uint8_t background);

/// The sprite shifted one pixel to the right; 4 pixels wider when its last column holds content.
variant_result build_odd(const picture& source, uint8_t background);

/// Cuts every framed and free sprite out of the sheet at `path` into numbered sprite files.
int extract_sprites(const std::string& path, int32_t background, int32_t frame);

/// Writes the left-right mirror of the sprite at `path`.
int mirror_sprite(const std::string& path, int32_t background);

/// Writes the upside-down variant of the sprite at `path`.
int flip_sprite(const std::string& path, int32_t background);

/// Writes the sprite at `path` shifted one pixel to the right.
int odd_sprite(const std::string& path, int32_t background);

/// Deletes the files of the list whose picture repeats an earlier file's picture.
int remove_duplicates(const std::vector<std::string>& list);

/// Renames the files of the list to new_name_000.extension, new_name_001.extension, ...
int rename_files(const std::string& extension, const std::vector<std::string>& list,
                 const std::string& new_name);

/// Most pixels of WALLPAPER's overview sheet, the budget of the preview's sheet; a larger
/// batch, or one whose sheet passes 65535 pixels a side, is refused before any is allocated.
constexpr long long WALLPAPER_SHEET_PIXELS = 1LL << 26;

/// Draws every sprite of the list on one numbered overview sheet.
int make_wallpaper(const std::vector<std::string>& list, int32_t background, int32_t frame);

/// Draws the small glyph of `digit` (0 to 9) with its top-left corner at (x, y) in the
/// sheet, keeping only the pixels inside the sheet; gives its width (5, or 1 for the
/// digit 1), or 0 and draws nothing for any other value.
int draw_digit(int digit, int x, int y, rgb_image& sheet, int32_t colour);
