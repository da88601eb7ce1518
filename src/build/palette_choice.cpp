// The palette stage. The order of its colours is part of what a game relies on, so every
// choice here is stable: the same sheets and options give the same palette.

#include "build/palette_choice.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "base/number_text.h"
#include "build/colors.h"
#include "build/palette.h"

namespace {

// Most colours listed when the sprites show too many, and most moves listed unless -v.
constexpr size_t MAX_LISTED_COLORS = 32;
constexpr size_t MAX_LISTED_MOVES = 20;
constexpr size_t MAX_LISTED_COLLISIONS = 20;

std::string file_name_of(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Each background once, in the order of the sheets, so that the same sheets hand the same list to
// nearest_moves.
std::vector<int32_t> sheet_backgrounds(const std::vector<sheet_data>& sheets) {
  std::vector<int32_t> backgrounds;
  for (const sheet_data& sheet : sheets) {
    if (std::find(backgrounds.begin(), backgrounds.end(), sheet.background) == backgrounds.end()) {
      backgrounds.push_back(sheet.background);
    }
  }
  return backgrounds;
}

// The table may hold more than the sprites show. With no colours to look for, the answer is true.
bool covers(const std::vector<int32_t>& table, const std::vector<sheet_color>& colors) {
  return std::all_of(colors.begin(), colors.end(), [&table](const sheet_color& color) {
    return std::find(table.begin(), table.end(), color.color) != table.end();
  });
}

// Says the fault and no more: the caller has to return false itself. `colors` is without the
// background, which the message names beside the count.
void refuse(const std::vector<sheet_data>& sheets, const std::vector<sheet_color>& colors,
            reporter& report) {
  // The most frequent first, so that the list shows what matters.
  std::vector<sheet_color> sorted = colors;
  // std::sort keeps no order between equals, so the colour value breaks ties; without it, two
  // colours with as many pixels could be listed either way round.
  std::sort(sorted.begin(), sorted.end(), [](const sheet_color& a, const sheet_color& b) {
    return a.pixels != b.pixels ? a.pixels > b.pixels : a.color < b.color;
  });
  std::string list;
  for (size_t n = 0; n < sorted.size() && n < MAX_LISTED_COLORS; ++n) {
    list += (list.empty() ? "" : ", ") + color_text(sorted[n].color) + " (" +
            count_text(long(sorted[n].pixels), "pixel") + ")";
  }
  if (sorted.size() > MAX_LISTED_COLORS) {
    list += " and " + std::to_string(sorted.size() - MAX_LISTED_COLORS) + " more";
  }
  report.error(sheets.front().path + ": its sprites show " + std::to_string(colors.size()) +
               " colours and the background, more than the 16 a palette holds: " + list +
               ". Give the game's palette with -p FILE (with --nearest for the colours it lacks), "
               "or let the build make one of N colours with --colors N");
}

// The proof against the sheet accepts each moved colour drawn as its palette entry.
void accept_moves(build_record& record, const std::string& cause) {
  // Reads the moves from the record, so they have to be stored there before the call. `cause` is
  // the option that each difference is later put down to.
  for (const color_move& move : record.color_moves) {
    record.substitutions.push_back({move.from, uint8_t(move.number), cause});
  }
}

void report_moves(const build_options& options, const std::vector<color_move>& moves,
                  const std::vector<sheet_color>& colors, reporter& report) {
  size_t moved = 0, total = 0;
  for (const color_move& move : moves) moved += move.pixels;
  for (const sheet_color& color : colors) total += color.pixels;
  if (moves.empty()) {
    report.stage("no colour moved");
    return;
  }
  // Tenths of a percent, rounded to the nearest by adding half the total first: 125 moved of 3000
  // pixels give (125000 + 1500) / 3000 = 42, written "4.2 %". A total of 0 is kept out of the
  // division.
  const long permille = total == 0 ? 0 : long((moved * 1000 + total / 2) / total);
  report.stage("moved " + count_text(long(moves.size()), "colour") + " of " +
               std::to_string(colors.size()) + " to the nearest in the palette: " +
               with_commas(long(moved)) + " of " + count_text(long(total), "pixel") + " (" +
               std::to_string(permille / 10) + "." + std::to_string(permille % 10) + " %)");
  std::vector<color_move> sorted = moves;
  // Works on a copy, so the order in the record stays as it was. Moves of as many pixels keep
  // their order from `moves`, so the same build prints the same list.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const color_move& a, const color_move& b) { return a.pixels > b.pixels; });
  size_t listed = 0, unlisted_pixels = 0;
  for (const color_move& move : sorted) {
    const std::string line = color_text(move.from) + " -> " + color_text(move.to) + " (colour " +
                             std::to_string(move.number) +
                             "): " + count_text(long(move.pixels), "pixel");
    if (options.verbosity >= 2 || listed < MAX_LISTED_MOVES) {
      report.stage("  " + line);
      ++listed;
    } else {
      unlisted_pixels += move.pixels;
    }
  }
  // With 25 moves and no -v, 20 are listed and this line counts the other 5, with their pixels
  // added up.
  if (listed < sorted.size()) {
    report.stage("  and " + count_text(long(sorted.size() - listed), "colour") + " more in " +
                 count_text(long(unlisted_pixels), "pixel") + " (-v lists them)");
  }
}

// -p: the game's palette, and with --nearest the moves into it.
bool take_palette_file(const build_options& options, const std::vector<sheet_data>& sheets,
                       build_record& record, reporter& report) {
  outcome<std::vector<int32_t>> palette = read_palette_file(options.palette_path);
  if (!palette) {
    report.error(palette.error());
    return false;
  }
  record.palette = std::move(*palette);
  report.stage("palette: " + std::to_string(record.palette.size()) + " colours from " +
               file_name_of(options.palette_path));
  // Without --nearest no colour is moved, and the fit is not tested here: map_sprites reports the
  // colours that the file lacks.
  if (!options.nearest) return true;
  const std::vector<sheet_color> colors = sprite_color_order(record.sprites, {});
  std::optional<std::vector<color_move>> moves =
      nearest_moves(colors, record.palette, sheet_backgrounds(sheets));
  if (!moves) {
    report.error("the palette " + file_name_of(options.palette_path) +
                 " holds no colour but the background, which --nearest never draws");
    return false;
  }
  record.color_moves = std::move(*moves);
  accept_moves(record, "--nearest");
  report_moves(options, record.color_moves, colors, report);
  return true;
}

}  // namespace

// A const object at namespace scope would be private to this file; the extern declaration in the
// header, included above, is what lets map_sprites link to it.
const char* const MISSING_COLORS_HINT =
    "give --nearest to draw each in the nearest colour of the palette, or --colors N without -p "
    "for a palette of N colours made from the sheet";

bool choose_build_palette(const build_options& options, const std::vector<sheet_data>& sheets,
                          build_record& record, reporter& report) {
  // The palette file is looked at first, so options.colors has no say in this function when a path
  // is given.
  if (!options.palette_path.empty()) return take_palette_file(options, sheets, record, report);
  const sheet_data& first = sheets.front();
  const std::vector<sheet_color> colors = sprite_color_order(record.sprites, first.own_table);
  // The limit counts the background as one of the colours. An options.colors of 0 stands for no
  // number asked for and leaves the full size of a palette.
  const size_t limit = options.colors > 0 ? size_t(options.colors) : MAX_PALETTE_COLORS;
  // An indexed sheet's table that holds every colour is the artist's palette: kept as it is.
  if (!first.own_table.empty() && first.own_table.size() <= limit &&
      covers(first.own_table, colors)) {
    // The table is taken whole, with entries that no sprite shows and the background wherever the
    // table has it. Colour 0 need not be the background here, as it is in the palettes made below.
    record.palette = first.own_table;
    report.stage("palette: the " + std::to_string(record.palette.size()) + " colours of " +
                 file_name_of(first.path) + "'s own table");
    return true;
  }
  const std::string order = first.own_table.empty()
                                ? "in order of first appearance, row by row"
                                : "in the order of " + file_name_of(first.path) + "'s own table";
  record.palette = {record.background};
  // Strictly less, because the background already holds entry 0: with a limit of 16, 15 sprite
  // colours fit and 16 do not. No colour has to move on this path.
  if (colors.size() < limit) {
    for (const sheet_color& color : colors) record.palette.push_back(color.color);
    report.stage("palette: " + std::to_string(record.palette.size()) + " colours, the background " +
                 color_text(record.background) + " then the sprites' " + order);
    return true;
  }
  if (options.colors == 0) {
    refuse(sheets, colors, report);
    return false;
  }
  // A colour that is a sheet's background, shown by another sheet, is drawn as that
  // background or moved: the cut leaves it out.
  const std::vector<int32_t> backgrounds = sheet_backgrounds(sheets);
  std::vector<sheet_color> drawn;
  std::copy_if(colors.begin(), colors.end(), std::back_inserter(drawn),
               [&backgrounds](const sheet_color& color) {
                 return std::find(backgrounds.begin(), backgrounds.end(), color.color) ==
                        backgrounds.end();
               });
  // One entry is taken by the background, so --colors 8 asks median_cut for 7.
  for (int32_t color : median_cut(drawn, limit - 1)) record.palette.push_back(color);
  report.stage("palette: " + std::to_string(record.palette.size()) + " colours, the background " +
               color_text(record.background) + " then " +
               std::to_string(record.palette.size() - 1) + " chosen by median cut from the " +
               std::to_string(colors.size()) + " of the sprites, " + order);
  // The moves are worked out from all the sprites' colours and not from `drawn`, so that a colour
  // left out of the cut is looked at here too.
  std::optional<std::vector<color_move>> moves = nearest_moves(colors, record.palette, backgrounds);
  if (!moves) {
    report.error("the sprites show no colour but the sheets' backgrounds");
    return false;
  }
  record.color_moves = std::move(*moves);
  accept_moves(record, "--colors");
  report_moves(options, record.color_moves, colors, report);
  return true;
}

void warn_machine_collisions(const build_record& record, const std::vector<number_picture>& mapped,
                             reporter& report) {
  std::vector<bool> shown(record.palette.size(), false);
  for (const number_picture& picture : mapped) {
    for (uint8_t number : picture.pixels) {
      // A number at or past the palette's end marks nothing, which keeps the index inside `shown`.
      if (number < shown.size()) shown[number] = true;
    }
  }
  // The background can be on the screen without a sprite drawing its number, so its entries are
  // marked apart. Without this, a drawn colour that the machine cannot tell from the background
  // would go unmentioned.
  for (size_t n = 0; n < record.palette.size(); ++n) {
    if (record.palette[n] == record.background) shown[n] = true;
  }
  size_t listed = 0;
  const std::vector<machine_collision> collisions = machine_collisions(record.palette, shown);
  for (const machine_collision& collision : collisions) {
    // The count goes up before the test, so the 21st collision ends the loop unprinted. The
    // closing line takes its figure from collisions.size(), since `listed` stops there.
    if (++listed > MAX_LISTED_COLLISIONS) break;
    const auto named = [&record](size_t number) {
      return color_text(record.palette[number]) + " (colour " + std::to_string(number) +
             (record.palette[number] == record.background ? ", the background)" : ")");
    };
    const std::string word = "$" + hex_digits(collision.word, 4);
    report.warning("the machine shows " + named(collision.first) + " and " +
                   named(collision.second) + " as one colour, " + word +
                   ": its palette holds 4 bits a channel");
  }
  if (collisions.size() > MAX_LISTED_COLLISIONS) {
    report.warning("and " + std::to_string(collisions.size() - MAX_LISTED_COLLISIONS) +
                   " more pairs of colours the machine shows as one");
  }
}
