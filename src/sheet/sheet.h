#pragma once
// The sprite-sheet commands: cutting sprites out of sheets, their variants,
// duplicate removal, batch renaming and the overview sheet.

#include <cstdint>
#include <string>
#include <vector>

struct rgb_image;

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
