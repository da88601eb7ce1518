// The stages of a build. Each stage reports every fault it finds before the build stops,
// so that one run names everything to mend; nothing reaches the output folder's place
// unless every stage succeeded.

#include "build/pipeline.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "build/colors.h"
#include "build/cut_picture.h"
#include "build/erase.h"
#include "build/forms.h"
#include "build/game_sources.h"
#include "build/layout.h"
#include "build/library.h"
#include "build/load_file.h"
#include "build/options.h"
#include "build/output_folder.h"
#include "build/palette.h"
#include "build/palette_choice.h"
#include "build/sheet_proof.h"
#include "build/writers.h"

namespace {

namespace fs = std::filesystem;

// Most faults of one kind listed before the rest are only counted.
constexpr int MAX_LISTED_FAULTS = 20;

// Most routines one dispatch source draws: sprite numbers 0 to 32767.
constexpr int MAX_ROUTINES = 32768;

// The cycles of the CLC that opens every code file: BANK leaves it to the entry code.
constexpr long LEADING_CLC_CYCLES = 2;

// A free sprite of more than this many times the median area is likely neighbours that touch.
constexpr size_t MERGED_AREA_FACTOR = 8;

// Everything one build works on, stage after stage.
struct build_job {
  // The options and the reporter are held by reference, so both have to outlive the job; run_build
  // keeps the job on its stack for the length of one build.
  build_job(const build_options& chosen, reporter& said) : options(chosen), report(said) {}
  const build_options& options;
  reporter& report;
  // Null until run_build has opened the folder. The writing stages use it without a test, so the
  // folder has to be open before them.
  std::unique_ptr<output_folder> output;
  // A sprite's `sheet` is an index into this list, so its order has to stay fixed once the cutting
  // starts.
  std::vector<sheet_data> sheets;
  build_record record;
  std::vector<number_picture> mapped;      // per sprite
  std::vector<compiled_routine> compiled;  // per Draw number
  std::vector<size_t> first_form;          // per Draw number: the form compiled for it
};

std::string file_name_of(const std::string& path) { return fs::path(path).filename().string(); }

std::string rect_text(const sheet_rect& rect) {
  return "(" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ") " +
         std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

// `sprite` is an index into record.sprites; callers that hold a form pass form.sprite, not the
// form's own index. The text reads like "hero.png (8, 16) 24x32".
std::string sprite_place(const build_job& job, size_t sprite) {
  const cut_sprite& cut = job.record.sprites[sprite];
  return job.sheets[cut.sheet].path + " " + rect_text(cut.rect);
}

// Marks every pixel of `color` as background.
void mark_background(color_picture& image, int32_t color) {
  // Later stages test pixels against BACKGROUND_COLOR and take the real colour from
  // sheet.background, so the colour has to be noted there as well.
  std::replace(image.pixels.begin(), image.pixels.end(), color, BACKGROUND_COLOR);
}

// A colour that no pixel of the picture shows, starting from `wanted`, for the pictures of
// a sheet whose background is transparency.
int32_t unused_color(const color_picture& image, int32_t wanted) {
  std::unordered_set<int32_t> used(image.pixels.begin(), image.pixels.end());
  // The first candidate that no pixel shows wins: a picture that wants 0 but already shows it gets
  // 0xFF00FF, unless that is shown too.
  for (int32_t candidate : {wanted, int32_t{0xFF00FF}, int32_t{0x00FFFF}, int32_t{0}}) {
    if (used.count(candidate) == 0) return candidate;
  }
  // Counting up comes to an end because a picture has a limited number of pixels, and so of
  // colours.
  int32_t candidate = 1;
  while (used.count(candidate) != 0) ++candidate;
  return candidate;
}

// Settles sheet.background and leaves the background's pixels marked in the picture. The first
// case that applies wins: the colour of the options, transparent pixels, a transparent colour that
// the file names, then the upper-left pixel. `sheet.path` has to be set before the call, since the
// messages use it.
void choose_background(build_job& job, sheet_picture& loaded, sheet_data& sheet) {
  color_picture& image = loaded.image;
  const std::string& name = sheet.path;
  if (job.options.background) {
    sheet.background = *job.options.background;
    bool present =
        std::find(image.pixels.begin(), image.pixels.end(), sheet.background) != image.pixels.end();
    // Transparent pixels serve as background already, so the colour given may be missing from such
    // a picture without a warning.
    if (!present && !loaded.has_transparent_pixels) {
      job.report.warning("the background " + color_text(sheet.background) + " is nowhere on " +
                         name);
    }
    mark_background(image, sheet.background);
  } else if (loaded.has_transparent_pixels) {
    // No call to mark_background follows, because the colour is picked so that no pixel shows it.
    // It gives the background a value for the palette and for the pictures written later.
    sheet.background = unused_color(image, loaded.transparent.value_or(0));
    job.report.stage("background: the transparent pixels of " + name + " (shown as " +
                     color_text(sheet.background) + ")");
  } else if (loaded.transparent) {
    sheet.background = *loaded.transparent;
    job.report.stage("background " + color_text(sheet.background) + ": the transparent colour of " +
                     name);
    mark_background(image, sheet.background);
  } else {
    // front() of an empty vector is undefined, so a picture without pixels takes 0.
    sheet.background = image.pixels.empty() ? 0 : image.pixels.front();
    job.report.stage("background " + color_text(sheet.background) + ": the upper-left pixel of " +
                     name);
    mark_background(image, sheet.background);
  }
}

bool load_sheets(build_job& job) {
  for (const std::string& path : job.options.sheets) {
    outcome<sheet_picture> loaded = load_sheet(path);
    if (!loaded) {
      job.report.error(loaded.error());
      // Goes on to the next sheet, so that each unreadable one is named in one run; the count of
      // errors stops the build after the loop.
      continue;
    }
    sheet_data sheet;
    sheet.path = path;
    // Has to come before the moves below, since it reads and marks the picture while `loaded`
    // still holds it.
    choose_background(job, *loaded, sheet);
    sheet.own_table = std::move(loaded->own_table);
    sheet.image = std::move(loaded->image);
    job.sheets.push_back(std::move(sheet));
    job.record.sheet_paths.push_back(path);
  }
  // The first sheet's background becomes the one of the palette. Other sheets may differ; theirs
  // stay in sheet_data, where form_background finds them.
  if (!job.sheets.empty()) job.record.background = job.sheets.front().background;
  return job.report.errors() == 0;
}

// Tests the options in the same order as cut_sheet, so that the text names the way the sheet was
// in fact cut. A change to the order there belongs here too.
std::string layout_text(const build_options& options) {
  if (!options.layout_path.empty()) {
    return "layout " + file_name_of(options.layout_path) + (options.trim ? ", trimmed" : "");
  }
  if (options.grid) {
    return "grid " + std::to_string(options.grid->cell_width) + "x" +
           std::to_string(options.grid->cell_height) +
           (options.grid->region ? " in " + rect_text(*options.grid->region) : "") +
           (options.trim ? ", trimmed" : "");
  }
  const char* order = options.extract_order ? "EXTRACT's order" : "reading order";
  if (options.frame) {
    return "frames " + color_text(*options.frame) + ", then free sprites, " + order;
  }
  return std::string("free sprites, ") + order;
}

size_t drawn_pixels(const color_picture& image) {
  return size_t(std::count_if(image.pixels.begin(), image.pixels.end(),
                              [](int32_t pixel) { return pixel != BACKGROUND_COLOR; }));
}

// The rectangles of the layout file, every one that leaves the sheet named.
std::optional<std::vector<cut_sprite>> cut_layout(build_job& job, const sheet_data& sheet,
                                                  size_t index) {
  // Runs once for each sheet, so with several sheets the one layout file has to fit them all.
  outcome<sheet_layout> layout = read_layout_file(job.options.layout_path);
  if (!layout) {
    job.report.error(layout.error());
    return std::nullopt;
  }
  if (!layout->note.empty()) {
    job.report.warning("the layout file '" + job.options.layout_path + "': " + layout->note);
  }
  const std::vector<layout_frame>& frames = layout->frames;
  int listed = 0;
  for (size_t n = 0; n < frames.size(); ++n) {
    const layout_frame& frame = frames[n];
    if (lies_on(frame.rect, sheet.image.width, sheet.image.height)) continue;
    // The counter goes on past the limit while the messages stop: 23 frames outside give 20 errors
    // and a last one that counts the other 3.
    if (++listed > MAX_LISTED_FAULTS) continue;
    job.report.error("the layout's frame " + std::to_string(n) +
                     (frame.name.empty() ? "" : " (" + frame.name + ")") + " at " +
                     rect_text(frame.rect) + " leaves " + sheet.path + ", which is " +
                     std::to_string(sheet.image.width) + "x" + std::to_string(sheet.image.height));
  }
  if (listed > MAX_LISTED_FAULTS) {
    job.report.error("and " + count_text(listed - MAX_LISTED_FAULTS, "more frame") +
                     " of the layout that leave " + sheet.path);
  }
  // One frame outside is enough to refuse the layout, so cut_layout_frames is handed rectangles
  // that lie on the sheet.
  if (listed > 0) return std::nullopt;
  return cut_layout_frames(sheet.image, frames, job.options.trim, index);
}

std::optional<std::vector<cut_sprite>> cut_sheet(build_job& job, const sheet_data& sheet,
                                                 size_t index) {
  const build_options& options = job.options;
  // A layout file wins over a grid, and a grid over the free cut. The frame colour and the extract
  // order are passed to the free cut alone. An empty result means that the error has been
  // reported.
  if (!options.layout_path.empty()) return cut_layout(job, sheet, index);
  if (options.grid) {
    if (options.grid->region &&
        !lies_on(*options.grid->region, sheet.image.width, sheet.image.height)) {
      job.report.error("the grid region " + rect_text(*options.grid->region) + " leaves " +
                       sheet.path + ", which is " + std::to_string(sheet.image.width) + "x" +
                       std::to_string(sheet.image.height));
      return std::nullopt;
    }
    return cut_grid_layout(sheet.image, *options.grid, options.trim, index);
  }
  return cut_free_layout(sheet.image, options.frame, options.extract_order, index);
}

// `first` is the index of the sheet's first sprite, so the median is that of one sheet and not of
// the whole batch. Rectangles that came from a layout or a grid are not judged.
void warn_large_sprites(build_job& job, size_t first) {
  if (!job.options.layout_path.empty() || job.options.grid) return;
  std::vector<size_t> areas;
  for (size_t n = first; n < job.record.sprites.size(); ++n) {
    const sheet_rect& rect = job.record.sprites[n].rect;
    areas.push_back(size_t(rect.width) * size_t(rect.height));
  }
  if (areas.size() < 2) return;
  // nth_element reorders what it works on, and `areas` has to stay in sprite order for the numbers
  // in the warnings.
  std::vector<size_t> sorted = areas;
  // The lower middle for an even number: of four areas, the one at index 1. It is at least 1,
  // since each sprite that cut_sheets keeps has a drawn pixel, so the division below has no zero
  // under it.
  std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() - 1) / 2, sorted.end());
  const size_t median = sorted[(sorted.size() - 1) / 2];
  long listed = 0;
  for (size_t n = 0; n < areas.size(); ++n) {
    // The second test is reached by large sprites alone, so `listed` counts those and nothing
    // else. With a median of 100, an area of 800 passes and one of 801 is warned about.
    if (areas[n] <= MERGED_AREA_FACTOR * median || ++listed > MAX_LISTED_FAULTS) continue;
    job.report.warning("sprite " + std::to_string(first + n) + " (" + sprite_place(job, first + n) +
                       ") is " + std::to_string(areas[n] / median) +
                       " times the median sprite's area: touching sprites may have been cut as "
                       "one; cut the sheet with --grid WxH or --layout FILE");
  }
  if (listed > MAX_LISTED_FAULTS) {
    job.report.warning("and " + count_text(listed - MAX_LISTED_FAULTS, "more sprite") +
                       " far larger than the median");
  }
}

// Where the drawn pixels of a speck are, for its warning.
std::string speck_places(const cut_sprite& sprite) {
  std::string places;
  for (size_t n = 0; n < sprite.image.pixels.size(); ++n) {
    if (sprite.image.pixels[n] == BACKGROUND_COLOR) continue;
    // The pixel's index becomes a column and a row by the picture's width, then a place on the
    // sheet: index 7 in a picture 5 wide cut at (10, 20) is column 2, row 1, so (12, 21).
    places += std::string(places.empty() ? "" : " and ") + "(" +
              std::to_string(sprite.rect.x + int(n % size_t(sprite.image.width))) + ", " +
              std::to_string(sprite.rect.y + int(n / size_t(sprite.image.width))) + ")";
  }
  return places;
}

// Cuts sheet after sheet into one list, so sprites are numbered through the whole batch. Empty
// frames and dropped specks take no number. A sheet that cannot be cut ends the stage at once,
// whereas the other findings are warnings and the loop goes on.
bool cut_sheets(build_job& job) {
  for (size_t index = 0; index < job.sheets.size(); ++index) {
    const sheet_data& sheet = job.sheets[index];
    // An optional without a value equals no colour, so this is false when no frame colour was
    // given.
    if (job.options.frame == sheet.background) {
      job.report.error("the frame colour " + color_text(sheet.background) +
                       " is the background of " + sheet.path);
      return false;
    }
    std::optional<std::vector<cut_sprite>> cut = cut_sheet(job, sheet, index);
    if (!cut) return false;
    const size_t first = job.record.sprites.size();
    size_t dropped = 0;
    long specks = 0, empty = 0;
    for (cut_sprite& sprite : *cut) {
      const size_t pixels = drawn_pixels(sprite.image);
      if (pixels == 0) {
        if (++empty <= MAX_LISTED_FAULTS) {
          job.report.warning("the frame at " + rect_text(sprite.rect) + " of " + sheet.path +
                             " holds nothing: skipped");
        }
        continue;
      }
      // At most, not fewer than: a min_pixels of 2 drops sprites of 1 and of 2 pixels. That is why
      // the warning below can offer the sprite's own count as the value that drops it.
      if (pixels <= size_t(job.options.min_pixels)) {
        ++dropped;
        continue;
      }
      // The sprite is not in the list yet, so the list's size is the number it is about to get.
      // Its places have to be read before the move below empties the picture.
      if (pixels <= 2 && ++specks <= MAX_LISTED_FAULTS) {
        job.report.warning("sprite " + std::to_string(job.record.sprites.size()) + " of " +
                           sheet.path + " is " + count_text(long(pixels), "pixel") + " at " +
                           speck_places(sprite) + ": a speck? --min-pixels " +
                           std::to_string(pixels) + " drops it");
      }
      job.record.sprites.push_back(std::move(sprite));
    }
    if (empty > MAX_LISTED_FAULTS) {
      job.report.warning("and " + count_text(empty - MAX_LISTED_FAULTS, "more frame") +
                         " of nothing on " + sheet.path + ": skipped");
    }
    if (specks > MAX_LISTED_FAULTS) {
      job.report.warning("and " + count_text(specks - MAX_LISTED_FAULTS, "more sprite") +
                         " of 1 or 2 pixels on " + sheet.path);
    }
    // Has to wait until the sheet's sprites are all in the record, because it measures from
    // `first` to the end of the list.
    warn_large_sprites(job, first);
    job.report.stage("cut " + count_text(long(job.record.sprites.size() - first), "sprite") +
                     " from " + file_name_of(sheet.path) + " (" + layout_text(job.options) + ")" +
                     (dropped > 0 ? ", dropped " + count_text(long(dropped), "speck") : ""));
  }
  if (job.record.sprites.empty()) job.report.error("no sprite was found on the sheets");
  return job.report.errors() == 0;
}

bool choose_palette(build_job& job) {
  return choose_build_palette(job.options, job.sheets, job.record, job.report);
}

// The colour numbers of a sprite; every colour the palette lacks is reported at its first
// pixel on the sheet.
number_picture map_sprite(build_job& job, size_t index,
                          const std::unordered_map<int32_t, uint8_t>& numbers, int& listed) {
  // The result starts as all background, so background pixels need no work. Pixels whose colour
  // has no number keep that filling too, but each such colour is counted in `listed`, and
  // map_sprites then ends the build.
  const cut_sprite& sprite = job.record.sprites[index];
  number_picture mapped{sprite.image.width, sprite.image.height,
                        std::vector<uint8_t>(sprite.image.pixels.size(), BACKGROUND_NUMBER)};
  std::unordered_set<int32_t> reported;
  for (size_t n = 0; n < sprite.image.pixels.size(); ++n) {
    int32_t pixel = sprite.image.pixels[n];
    if (pixel == BACKGROUND_COLOR) continue;
    auto found = numbers.find(pixel);
    if (found != numbers.end()) {
      mapped.pixels[n] = found->second;
      continue;
    }
    // A missing colour counts once for each sprite that shows it, however many pixels it has
    // there. `listed` is shared by the batch, so the limit holds for all sprites together.
    if (!reported.insert(pixel).second || ++listed > MAX_LISTED_FAULTS) continue;
    int x = sprite.rect.x + int(n % size_t(sprite.image.width));
    int y = sprite.rect.y + int(n / size_t(sprite.image.width));
    job.report.error("the palette has no colour " + color_text(pixel) + ", which sprite " +
                     std::to_string(index) + " (" + sprite_place(job, index) +
                     ") shows first at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  }
  return mapped;
}

// Names the first such pixel and lets the build go on: the colour may still have its place in the
// palette, which map_sprite decides.
void warn_frame_pixels(build_job& job, size_t index) {
  if (!job.options.frame) return;
  const cut_sprite& sprite = job.record.sprites[index];
  auto found =
      std::find(sprite.image.pixels.begin(), sprite.image.pixels.end(), *job.options.frame);
  if (found == sprite.image.pixels.end()) return;
  size_t n = size_t(found - sprite.image.pixels.begin());
  job.report.warning("sprite " + std::to_string(index) + " (" + sprite_place(job, index) +
                     ") holds a pixel of the frame colour at (" +
                     std::to_string(sprite.rect.x + int(n % size_t(sprite.image.width))) + ", " +
                     std::to_string(sprite.rect.y + int(n / size_t(sprite.image.width))) + ")");
}

bool map_sprites(build_job& job) {
  std::unordered_map<int32_t, uint8_t> numbers;
  for (size_t n = 0; n < job.record.palette.size(); ++n) {
    numbers.try_emplace(job.record.palette[n], uint8_t(n));  // a repeated colour keeps its first
  }
  // Entered after the palette, and try_emplace leaves what is there, so a move cannot displace a
  // colour that has an entry of its own.
  for (const color_move& move : job.record.color_moves) {
    numbers.try_emplace(move.from, uint8_t(move.number));
  }
  int listed = 0;
  for (size_t index = 0; index < job.record.sprites.size(); ++index) {
    warn_frame_pixels(job, index);
    // One picture for each sprite in the same order, so mapped[n] belongs to record.sprites[n];
    // make_all_forms relies on that for the offsets.
    job.mapped.push_back(map_sprite(job, index, numbers, listed));
  }
  if (listed > MAX_LISTED_FAULTS) {
    job.report.error("and " + std::to_string(listed - MAX_LISTED_FAULTS) +
                     " more colours the palette lacks");
  }
  // Said once after the list, since the same advice holds for all the missing colours.
  if (listed > 0) job.report.error(MISSING_COLORS_HINT);
  // With a colour missing the pictures are incomplete, so the collisions wait for a run that has
  // no errors.
  if (job.report.errors() == 0) warn_machine_collisions(job.record, job.mapped, job.report);
  return job.report.errors() == 0;
}

// One name a line, in the order of the sprites. The numbers have to agree exactly, because with a
// name too many or too few it would be unclear which sprite each belongs to. An empty result means
// that the error has been reported.
std::optional<std::vector<std::string>> read_names(build_job& job) {
  std::ifstream in(job.options.names_path, std::ios::binary);
  if (!in.is_open()) {
    job.report.error("cannot read the names file '" + job.options.names_path + "'");
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    // getline leaves the '\r' of a CRLF file at the end of the line. Lines that are then empty are
    // passed over and take no sprite's place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line);
  }
  if (names.size() < job.record.sprites.size()) {
    job.report.error("the names file '" + job.options.names_path + "' names " +
                     std::to_string(names.size()) + " sprites of " +
                     std::to_string(job.record.sprites.size()));
    return std::nullopt;
  }
  if (names.size() > job.record.sprites.size()) {
    job.report.error("the names file '" + job.options.names_path + "' names " +
                     std::to_string(names.size()) + " sprites; " +
                     std::to_string(job.record.sprites.size()) + " were cut");
    return std::nullopt;
  }
  return names;
}

// Looks at the forms and not at the sprites, because the variants have names of their own. The
// first loop refuses what is no label and collects the rest in `seen`; the second needs `seen`
// complete, since a form's offset may clash with a form that comes later.
bool check_names(build_job& job) {
  std::unordered_map<std::string, size_t> seen;
  int listed = 0;
  for (size_t n = 0; n < job.record.forms.size(); ++n) {
    const sprite_form& form = job.record.forms[n];
    if (!is_valid_label(form.name)) {
      if (++listed <= MAX_LISTED_FAULTS) {
        job.report.error("the name '" + form.name +
                         "' is no label: letters, digits and _, 64 at most, not starting with a "
                         "digit");
      }
      continue;
    }
    auto [found, added] = seen.try_emplace(form.name, n);
    if (!added && ++listed <= MAX_LISTED_FAULTS) {
      job.report.error("the name " + form.name + " is given twice (sprites " +
                       std::to_string(job.record.forms[found->second].sprite) + " and " +
                       std::to_string(form.sprite) + ")");
    }
  }
  // The include files name each form's offsets NAME_X and NAME_Y beside the forms' names.
  for (const sprite_form& form : job.record.forms) {
    // Forms named SHIP and SHIP_X clash, because the first one's offset takes the second one's
    // name. `listed` runs on from the loop above, so the limit covers both, and a fault that is
    // not printed still fails the check.
    for (const char* axis : {"_X", "_Y"}) {
      auto found = seen.find(form.name + axis);
      if (found == seen.end() || ++listed > MAX_LISTED_FAULTS) continue;
      job.report.error("the name " + found->first + " is also the name of " + form.name +
                       "'s offset");
    }
  }
  return listed == 0;
}

// A form of exactly the largest width and height passes. Those past the limit of messages are
// still counted, so they fail the stage as well.
bool check_sizes(build_job& job) {
  int listed = 0;
  for (const sprite_form& form : job.record.forms) {
    if (form.image.width <= MAX_SPRITE_WIDTH && form.image.height <= MAX_SPRITE_HEIGHT) continue;
    if (++listed > MAX_LISTED_FAULTS) continue;
    job.report.error(form.name + " (" + sprite_place(job, form.sprite) + ") is " +
                     std::to_string(form.image.width) + "x" + std::to_string(form.image.height) +
                     ", larger than the 320x200 of the screen");
  }
  return listed == 0;
}

bool make_all_forms(build_job& job) {
  std::vector<std::string> names;
  if (job.options.names_path.empty()) {
    names = default_names(job.record.name, job.record.sprites.size());
    for (size_t n = 0; n < names.size(); ++n) {
      // A name that the sprite already carries from the cut replaces the default one, sprite by
      // sprite, so named and unnamed frames can be mixed. A names file is used instead of both.
      if (!job.record.sprites[n].name.empty()) names[n] = job.record.sprites[n].name;
    }
  } else if (std::optional<std::vector<std::string>> read = read_names(job)) {
    names = std::move(*read);
  } else {
    return false;
  }
  job.record.forms = make_forms(job.mapped, names, job.options.variants);
  for (sprite_form& form : job.record.forms) {
    std::tie(form.offset_x, form.offset_y) =
        form_offset(job.record.sprites[form.sprite], job.mapped[form.sprite], form.kind);
  }
  if (!check_names(job) || !check_sizes(job)) return false;
  // Forms that share a Draw number share one routine, and the result is the number of routines,
  // counted from 0. The largest number allowed, 32767, doubles to 65534, which still fits in 16
  // bits.
  const int routines = number_forms(job.record.forms, job.options.keep_duplicates);
  // Draw doubles the number with ASL into a 16-bit index of its tables.
  if (routines > MAX_ROUTINES) {
    job.report.error(count_text(routines, "routine") + " to compile, more than the " +
                     with_commas(MAX_ROUTINES) + " that Draw can number");
    return false;
  }
  job.first_form.assign(size_t(routines), 0);
  // Runs backwards so that the earliest form of each number is stored last and stays: if forms 2
  // and 5 share a number, 5 is stored first and then replaced by 2. The test comes before the
  // subtraction because an unsigned n cannot go below 0.
  for (size_t n = job.record.forms.size(); n-- > 0;) {
    job.first_form[size_t(job.record.forms[n].draw_number)] = n;
  }
  for (const sprite_form& form : job.record.forms) {
    if (!form.duplicate) continue;
    job.report.detail(form.name + " = " + std::to_string(form.draw_number) + ": draws as " +
                      job.record.forms[job.first_form[size_t(form.draw_number)]].name);
  }
  job.report.stage(count_text(long(job.record.forms.size()), "form") + ", " +
                   count_text(long(job.record.forms.size()) - routines, "duplicate"));
  return true;
}

// The sheets of a batch may have different backgrounds, so the form is traced through its sprite
// to the sheet it was cut from.
int32_t form_background(const build_job& job, const sprite_form& form) {
  return job.sheets[job.record.sprites[form.sprite].sheet].background;
}

// What -v adds to a routine's figures with -O: the lower bounds, and which generator's
// routine was taken.
std::string bound_text(const compiled_routine& routine) {
  return " (bound " + std::to_string(routine.bound_cycles) + ", tight bound " +
         std::to_string(routine.tight_bound_cycles) + ", " +
         (routine.optimized ? "optimised" : "CODE's") + ")";
}

// Compiles one routine for each Draw number, in order, so compiled[number] and first_form[number]
// speak of the same routine. The first failure ends the stage, which leaves no gap in the list.
bool compile_forms(build_job& job) {
  const bool optimize = job.options.optimize;
  // Kept in the record for routine_totals_text, which adds the bounds when it is set.
  job.record.optimize = optimize;
  for (size_t number = 0; number < job.first_form.size(); ++number) {
    job.report.progress("compiling", number, job.first_form.size());
    const sprite_form& form = job.record.forms[job.first_form[number]];
    outcome<compiled_routine> routine =
        compile_sprite(form.image, form_background(job, form), int(number), optimize);
    if (!routine) {
      job.report.error(form.name + ": " + routine.error());
      return false;
    }
    job.report.detail(form.name + " = " + std::to_string(number) + ": " +
                      std::to_string(form.image.width) + "x" + std::to_string(form.image.height) +
                      ", " + std::to_string(routine->bytes) + " bytes, " +
                      std::to_string(routine->cycles) + " cycles, as its code file claims" +
                      (optimize ? bound_text(*routine) : ""));
    job.compiled.push_back(std::move(*routine));
  }
  // The calls in the loop count what was finished before each routine, so this last one is needed
  // to show the full number.
  job.report.progress("compiling", job.first_form.size(), job.first_form.size());
  // The code files' own figures are not the ones reported: the proof gives the assembled
  // bytes and the cycles of calls through the entry code, which the manifest holds too.
  job.report.stage("compiled " + count_text(long(job.compiled.size()), "routine"));
  return true;
}

bool check_routine_sizes(build_job& job) {
  bool fits = true;
  for (size_t number = 0; number < job.compiled.size(); ++number) {
    const std::string& name = job.record.forms[job.first_form[number]].name;
    // Taken from the code text and not from the generator's own `bytes`, since that text is what
    // pack_banks assembles. The loop goes on after a fault, so one run names all the routines that
    // do not fit.
    const outcome<int> size = assembled_size(job.compiled[number].code_text);
    if (!size) {
      job.report.error("the routine of " + name + ": " + size.error());
      fits = false;
    } else if (*size > MAX_ROUTINE_BYTES) {
      job.report.error("the routine of " + name + " is " + with_commas(*size) +
                       " bytes, more than the " + with_commas(MAX_ROUTINE_BYTES) +
                       " a bank can hold");
      fits = false;
    }
  }
  return fits;
}

bool write_sprite_files(build_job& job) {
  for (size_t number = 0; number < job.compiled.size(); ++number) {
    const sprite_form& form = job.record.forms[job.first_form[number]];
    // The text file is tried once the picture is saved. `written` holds the first failure of the
    // two, so one message serves for both.
    outcome<void> written =
        save_number_picture(job.output->path(form_file_name(number, "gif")), form.image,
                            job.record.palette, form_background(job, form));
    if (written)
      written = job.output->write(form_file_name(number, "txt"), job.compiled[number].code_text);
    if (!written) {
      job.report.error("cannot write the files of " + form.name + " in " + job.output->staging() +
                       ": " + written.error());
      return false;
    }
  }
  return true;
}

bool pack_banks(build_job& job, packed_banks& packed) {
  // Views of the texts, which stay in `job.compiled`: a copy of them all is a batch's worth.
  std::vector<std::string_view> texts;
  for (const compiled_routine& routine : job.compiled) texts.push_back(routine.code_text);
  // The texts go in by Draw number, and prove_banks reads the banks, relatives and sizes of the
  // result back by the same number, so this order must not change.
  outcome<packed_banks> result = assemble_and_pack(texts, job.output->staging(), job.record.name);
  if (!result) {
    job.report.error("packing the banks: " + result.error());
    return false;
  }
  packed = std::move(*result);
  job.record.dispatch_file = packed.dispatch_file;
  for (const std::string& file : packed.bank_files) {
    std::error_code failure;
    job.record.banks.push_back({file, size_t(fs::file_size(job.output->path(file), failure))});
  }
  job.report.stage(count_text(long(packed.bank_files.size()), "bank"));
  return true;
}

// The totals of the routines as the manifest counts them, named.
std::string routine_totals_text(const build_record& record) {
  long long bytes = 0, cycles = 0, bound = 0, tight_bound = 0;
  // Sums what prove_banks has put into the record; called before it, the totals would all be 0.
  for (const routine_result& routine : record.routines) {
    bytes += routine.bytes;
    cycles += static_cast<long long>(routine.cycles);
    bound += static_cast<long long>(routine.bound_cycles);
    tight_bound += static_cast<long long>(routine.tight_bound_cycles);
  }
  return with_commas(bytes) + " " + BYTES_COUNTED + ", " + with_commas(cycles) + " " +
         CYCLES_COUNTED +
         (record.optimize
              ? " (bound " + with_commas(bound) + ", tight bound " + with_commas(tight_bound) + ")"
              : "");
}

// Every form's drawing held against its sheet: a difference that the cut or the colour options
// explain is warned about, every sprite that shows one named once with the variants that show
// the same; one that nothing explains fails the build.
bool prove_against_sheets(build_job& job, const std::vector<number_picture>& drawn) {
  const std::vector<sheet_difference> differences =
      compare_with_sheets(job.record, job.sheets, job.mapped, job.options.frame, drawn);
  size_t unexplained = 0;
  int listed = 0;
  // The explained lines in form order, each with the variants of its sprite that say the same.
  std::vector<std::pair<size_t, std::string>> explained;
  std::vector<size_t> alike;
  // Leads from a sprite and its text to a place in `explained`. `alike` runs beside `explained`,
  // index for index, and counts the further forms that say the same.
  std::map<std::pair<size_t, std::string>, size_t> seen;
  for (const sheet_difference& difference : differences) {
    const sprite_form& form = job.record.forms[difference.form];
    const std::string text = sheet_difference_text(job.record, difference, job.options.frame);
    if (difference.unexplained > 0) {
      ++unexplained;
      if (++listed <= MAX_LISTED_FAULTS) {
        job.report.error(form.name + " (" + sprite_place(job, form.sprite) + ") " + text);
      }
      continue;
    }
    // explained.size() is the index that the new line is about to get. Four forms of one sprite
    // with the same text make one line and an `alike` of 3, reported under the name of the first
    // form.
    auto [found, added] = seen.try_emplace({form.sprite, text}, explained.size());
    if (added) {
      explained.emplace_back(difference.form, text);
      alike.push_back(0);
    } else {
      ++alike[found->second];
    }
  }
  if (listed > MAX_LISTED_FAULTS) {
    job.report.error("and " + count_text(listed - MAX_LISTED_FAULTS, "more form") +
                     " that differ from the sheet in ways nothing explains");
  }
  for (size_t n = 0; n < explained.size(); ++n) {
    const sprite_form& form = job.record.forms[explained[n].first];
    job.report.warning(
        form.name + " (" + sprite_place(job, form.sprite) + ")" +
        (alike[n] > 0 ? ", and its " + count_text(long(alike[n]), "variant") + " alike," : "") +
        " " + explained[n].second);
  }
  const size_t forms = job.record.forms.size();
  if (differences.empty()) {
    job.report.stage("matched the sheet: " + count_text(long(forms), "form"));
  } else {
    // The subtraction takes each difference as one form: 40 forms with 3 differences read as 37
    // that match.
    job.report.stage("matched the sheet: " + with_commas(long(forms - differences.size())) +
                     " of " + count_text(long(forms), "form") + "; " +
                     with_commas(long(differences.size())) + " differ, " +
                     (unexplained == 0
                          ? "each as warned above"
                          : with_commas(long(unexplained)) + " in ways nothing explains"));
  }
  return unexplained == 0;
}

// Proves the packed drawing code, fills record.routines and then holds the drawn pictures against
// the sheets. It needs the files of pack_banks in the staging folder and has to run before
// write_erasing, which adds to the entries made here.
bool prove_banks(build_job& job, const packed_banks& packed) {
  std::vector<number_picture> pictures;
  // One picture for each Draw number, from the form that was compiled for it, so picture n is what
  // routine n has to draw.
  for (size_t form : job.first_form) pictures.push_back(job.record.forms[form].image);
  proof_report report =
      prove(job.output->staging(), packed.dispatch_file, pictures, job.record.palette,
            job.record.name + "Preview.gif",
            [&job](size_t done, size_t total) { job.report.progress("proving", done, total); });
  if (!report.error.empty()) job.report.error(report.error);
  if (!report.sheet_problem.empty()) job.report.warning(report.sheet_problem);
  size_t proved = 0;
  for (size_t number = 0; number < report.sprites.size(); ++number) {
    const proof_result& proof = report.sprites[number];
    // The reference stays good for the whole turn because nothing more is appended until the next
    // one.
    routine_result& routine = job.record.routines.emplace_back();
    routine.bank = packed.banks[number];
    routine.relative = packed.relatives[number];
    routine.bytes = packed.sizes[number];
    routine.code_bytes = job.compiled[number].bytes;
    routine.code_cycles = job.compiled[number].cycles;
    routine.cycles = proof.cycles;
    routine.proved = proof.proved;
    // The figures named code_ keep the generator's count, the others include the entry code. A
    // code bound of 100 with 30 entry cycles gives 30 + 98 = 128. The max keeps a bound below 2
    // from becoming a huge number when it is turned into an unsigned one.
    routine.code_bound_cycles = job.compiled[number].bound_cycles;
    // Counted as the simulator counts `cycles`: the first line's CLC runs in the entry code.
    routine.bound_cycles =
        proof.entry_cycles + uint64_t(std::max(routine.code_bound_cycles - LEADING_CLC_CYCLES, 0L));
    routine.tight_bound_cycles =
        proof.entry_cycles +
        uint64_t(std::max(job.compiled[number].tight_bound_cycles - LEADING_CLC_CYCLES, 0L));
    routine.optimized = job.compiled[number].optimized;
    std::vector<std::string> faults = proof.faults;
    // The routine's time as the simulator counts it must be what its code file claims, less
    // the first line's CLC, which BANK leaves to the entry code.
    const uint64_t ran = proof.cycles - proof.entry_cycles;
    // For example, 560 cycles with 62 in the entry code leave 498, which agrees with a claim of
    // 500. The test is for proved routines alone, so one that drew wrongly does not get a second
    // fault about its time.
    if (proof.proved && ran + LEADING_CLC_CYCLES != uint64_t(routine.code_cycles)) {
      faults.push_back("its routine ran " + std::to_string(ran) + " cycles; its code file claims " +
                       std::to_string(routine.code_cycles) + ", 2 of them for the CLC");
      routine.proved = false;
    }
    proved += routine.proved ? 1 : 0;
    int listed = 0;
    for (const std::string& fault : faults) {
      if (++listed > MAX_LISTED_FAULTS) break;
      job.report.error(job.record.forms[job.first_form[number]].name + " (Draw number " +
                       std::to_string(number) + "): " + fault);
    }
  }
  job.report.stage("proved " + with_commas(long(proved)) + " of " +
                   with_commas(long(job.compiled.size())) + ": " + routine_totals_text(job.record));
  std::vector<number_picture> drawn;
  // The pictures are moved out of the report, so nothing after this may read them from
  // report.sprites.
  for (proof_result& proof : report.sprites) drawn.push_back(std::move(proof.drawn));
  // Runs even when a routine has failed its proof, so that one run tells of both kinds of fault;
  // the result is joined in below.
  const bool like_sheet = prove_against_sheets(job, drawn);
  // Counted against the compiled routines and not against the report's entries, so a routine for
  // which the report holds no result fails the stage too.
  return report.error.empty() && proved == job.compiled.size() && like_sheet;
}

// The wallpaper is an overview for the eye: a batch too large to draw on one is said, and
// the build goes on.
void write_wallpaper(build_job& job) {
  std::vector<std::string> pictures;
  // These are the pictures that write_sprite_files saved in the staging folder, so that stage has
  // to come first.
  for (size_t number = 0; number < job.compiled.size(); ++number) {
    pictures.push_back(job.output->path(form_file_name(number, "gif")));
  }
  const int32_t background = job.sheets.front().background;
  // White frames, or black ones when the background is white itself, so that they stand out from
  // it.
  const int32_t frame = background == 0xFFFFFF ? 0 : 0xFFFFFF;
  const std::string file = job.record.name + "Wall.gif";
  // WALLPAPER's complaint is not repeated: the warning says what the build lacks.
  if (!save_wallpaper(pictures, background, frame, job.output->path(file))) {
    job.report.warning("the wallpaper of " + count_text(long(pictures.size()), "routine") +
                       " could not be drawn: no " + file);
  }
}

// Each sheet enlarged with its sprites' rectangles and numbers: a wrong cut seen at a glance.
bool write_cut_pictures(build_job& job) {
  for (size_t index = 0; index < job.sheets.size(); ++index) {
    const sheet_data& sheet = job.sheets[index];
    const std::string file = cut_picture_file_name(job.record.name, index);
    const int scale = cut_picture_scale(sheet.image.width, sheet.image.height);
    outcome<std::string> png =
        encode_png(draw_cut_picture(sheet, job.record.sprites, index, scale));
    // A picture that cannot be encoded costs a warning and the next sheet is tried, whereas a file
    // that cannot be written ends the build.
    if (!png) {
      job.report.warning("the cut picture of " + sheet.path + " could not be made (" + png.error() +
                         "): no " + file);
      continue;
    }
    if (const outcome<void> written = job.output->write(file, *png); !written) {
      job.report.error("cannot write " + file + " in " + job.output->staging() + ": " +
                       written.error());
      return false;
    }
  }
  return true;
}

bool write_descriptions(build_job& job) {
  write_wallpaper(job);
  if (!write_cut_pictures(job)) return false;
  // All the texts are made before the first is written. They come from the record, so the proof,
  // the erasing and the load file must have left their results in it by now.
  const std::pair<std::string, std::string> descriptions[] = {
      {include_file_name(job.record), include_text(job.record)},
      {header_file_name(job.record), header_text(job.record)},
      {manifest_file_name(job.record), manifest_text(job.record)},
      {job.record.name + "Palette.bin", palette_binary(job.record.palette)},
      {job.record.name + "Palette.gpl",
       palette_gimp_text(job.record.name, job.record.palette, job.record.background)},
      {entry_source_name(job.record), entry_source_text(job.record)},
      {ca65_source_name(job.record), ca65_source_text(job.record)},
  };
  for (const auto& [file, text] : descriptions) {
    if (const outcome<void> written = job.output->write(file, text); !written) {
      job.report.error("cannot write the descriptions in " + job.output->staging() + ": " +
                       written.error());
      return false;
    }
  }
  return true;
}

// The text of a file the build wrote in its staging folder, or nothing when it cannot be read.
std::optional<std::string> staged_text(const build_job& job, const std::string& file) {
  std::ifstream in(job.output->path(file), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators read from the buffer and leave the stream's flags alone, so after reading, even
  // of an empty file, the stream is still good. A file that could not be opened has failed without
  // reaching an end, and gives nothing.
  if (!in.good() && !in.eof()) return std::nullopt;
  return text;
}

// A bank number as two upper-case hexadecimal digits.
std::string erase_bank_text(int bank) {
  const char* digits = "0123456789ABCDEF";
  // The braces make a string of these two characters. The shift binds tighter than the &, so bank
  // 0x7E gives '7' and 'E'.
  return {digits[bank >> 4 & 0xF], digits[bank & 0xF]};
}

// With --erase: an erase routine for every Draw number, packed into bank files of their own
// beside the drawing's, with their dispatch source, and proven after the drawing.
bool write_erasing(build_job& job, const packed_banks& draw) {
  // Without an erase bank there is nothing to do, which counts as success and leaves the record's
  // erase_banks empty.
  if (!job.options.erase_bank) return true;
  const int background_bank = *job.options.erase_bank;
  build_record& record = job.record;
  record.erase_bank = background_bank;
  // Kept for each form, duplicates included, whereas the routines below are made once for each
  // Draw number, from the spans of the form compiled for it.
  for (const sprite_form& form : record.forms) record.form_spans.push_back(dirty_spans(form.image));
  std::vector<std::vector<dirty_span>> spans;
  std::vector<compiled_routine> routines;
  for (size_t number = 0; number < job.first_form.size(); ++number) {
    // `spans` and `routines` are both in the order of the Draw numbers, so erase routine n belongs
    // to drawing routine n; prove_erasing and the loop over its results count on that.
    spans.push_back(record.form_spans[job.first_form[number]]);
    routines.push_back(erase_routine(spans.back(), background_bank, int(number)));
  }
  // About four bytes of code a changed byte: a form that changes half the screen has none.
  bool fits = true;
  for (size_t number = 0; number < routines.size(); ++number) {
    if (routines[number].bytes <= MAX_ROUTINE_BYTES) continue;
    fits = false;
    job.report.error("the erase routine of " + record.forms[job.first_form[number]].name + " is " +
                     with_commas(routines[number].bytes) + " bytes, more than the " +
                     with_commas(MAX_ROUTINE_BYTES) + " a bank holds");
  }
  if (!fits) return false;
  std::vector<std::string_view> texts;
  for (const compiled_routine& routine : routines) texts.push_back(routine.code_text);
  // The drawing was packed into the same staging folder under record.name, so the erasing goes by
  // a name of its own. `texts` are views into `routines`, which has to stay unchanged until this
  // call returns.
  outcome<packed_banks> packed =
      assemble_and_pack(texts, job.output->staging(), record.name + "Erase");
  if (!packed) {
    job.report.error("packing the erase banks: " + packed.error());
    return false;
  }
  // BANK's writer names the routine DrawNAMEErase: the erase source names it EraseNAME.
  const std::optional<std::string> bank_text = staged_text(job, packed->dispatch_file);
  if (!bank_text) {
    job.report.error("cannot read " + packed->dispatch_file + " in " + job.output->staging());
    return false;
  }
  // Its text is already held in `bank_text`, and the erase source written next takes its place, so
  // the file must not go out with the others.
  fs::remove(job.output->path(packed->dispatch_file));
  record.erase_dispatch_file = erase_source_name(record);
  if (const outcome<void> written =
          job.output->write(record.erase_dispatch_file, erase_source_text(record, *bank_text));
      !written) {
    job.report.error("cannot write " + record.erase_dispatch_file + ": " + written.error());
    return false;
  }
  for (const std::string& file : packed->bank_files) {
    std::error_code failure;
    record.erase_banks.push_back({file, size_t(fs::file_size(job.output->path(file), failure))});
  }
  const std::vector<erase_proof> proofs =
      prove_erasing(job.output->staging(), draw, *packed, spans, background_bank);
  size_t proved = 0;
  uint64_t cycles = 0;
  for (size_t number = 0; number < proofs.size(); ++number) {
    const erase_proof& proof = proofs[number];
    // Adds to the entry that prove_banks made for this Draw number; without that stage before it,
    // the index would have no entry to find.
    routine_result& routine = record.routines[number];
    routine.erase_bank = packed->banks[number];
    routine.erase_relative = packed->relatives[number];
    routine.erase_bytes = packed->sizes[number];
    routine.erase_cycles = proof.cycles;
    std::vector<std::string> faults = proof.faults;
    // Here the routine's own cycles are compared as they stand, with no CLC taken off as
    // prove_banks does. The total reported below sums proof.cycles instead.
    if (proof.proved && proof.routine_cycles != uint64_t(routines[number].cycles)) {
      faults.push_back("its erase routine ran " + std::to_string(proof.routine_cycles) +
                       " cycles; it claims " + std::to_string(routines[number].cycles));
    }
    if (faults.empty()) ++proved;
    cycles += proof.cycles;
    int listed = 0;
    for (const std::string& fault : faults) {
      if (++listed > MAX_LISTED_FAULTS) break;
      job.report.error(record.forms[job.first_form[number]].name + " (Draw number " +
                       std::to_string(number) + "): " + fault);
    }
  }
  job.report.stage("erasing from bank $" + erase_bank_text(background_bank) + ": proved " +
                   with_commas(long(proved)) + " of " + with_commas(long(proofs.size())) + " in " +
                   count_text(long(packed->bank_files.size()), "bank") + ", " +
                   with_commas(static_cast<long long>(cycles)) + " " + CYCLES_COUNTED);
  return proved == proofs.size();
}

// The load file of the dispatch code and every bank file. A dispatch too large for one bank
// has none, and the build says so and goes on: the bank files and sources serve as before.
bool write_load_file(build_job& job) {
  build_record& record = job.record;
  std::vector<load_bank> banks;
  // The drawing's banks come first and the erasing's after them; the second list is empty without
  // --erase.
  for (const auto* list : {&record.banks, &record.erase_banks}) {
    for (const bank_file_record& bank : *list) {
      std::optional<std::string> bytes = staged_text(job, bank.file);
      if (!bytes) {
        job.report.error("cannot read " + bank.file + " in " + job.output->staging());
        return false;
      }
      banks.push_back({fs::path(bank.file).stem().string(), std::move(*bytes)});
    }
  }
  const std::string file = load_file_name(record);
  const outcome<load_file> made = make_load_file(record, banks);
  if (!made) {
    job.report.warning("no " + file + ": " + made.error());
    // A success without a load file: record.load_file is left unset, so the descriptions, which
    // are written next, are made from a record that names none.
    return true;
  }
  if (const outcome<void> written = job.output->write(file, made->bytes); !written) {
    job.report.error("cannot write " + file + " in " + job.output->staging() + ": " +
                     written.error());
    return false;
  }
  // Entered once the file is written, so the record does not name a load file that failed.
  record.load_file = file;
  record.load_dispatch_bytes = made->dispatch_bytes;
  return true;
}

bool write_output(build_job& job) {
  // Filled by pack_banks and read by the two proofs after it. The tests below run from left to
  // right and stop at the first failure, and each stage reads what earlier ones left in the
  // staging folder or in the record, so their order matters.
  packed_banks packed;
  if (!write_sprite_files(job) || !pack_banks(job, packed) || !prove_banks(job, packed) ||
      !write_erasing(job, packed) || !write_load_file(job) || !write_descriptions(job)) {
    return false;
  }
  // Comes after all the proofs and writes, because this is the step that puts the staged files in
  // the output folder's place.
  if (outcome<void> committed = job.output->commit(); !committed) {
    job.report.error(committed.error());
    return false;
  }
  job.report.stage("wrote " + (job.options.output.empty() ? job.record.name : job.options.output));
  return true;
}

std::string bank_name(const build_options& options) {
  if (!options.name.empty()) return options.name;
  // With no name given, the first sheet's file name serves: "art/hero.png" has the stem "hero",
  // which label_from turns into a label, cut to 32 characters here. A name from the options is
  // used as it stands.
  std::string stem = fs::path(options.sheets.front()).stem().string();
  return label_from(stem).substr(0, 32);
}

}  // namespace

// Opens the output folder before it loads a sheet, so that an output that cannot be used ends the
// build before any work is done. The record's name has to be set first, since the folder takes it
// when no output is given.
int run_build(const build_options& options, reporter& report) {
  build_job job(options, report);
  job.record.name = bank_name(options);
  // The files the build reads are handed to output_folder::open together with the output's name;
  // paths that were not given are left out.
  std::vector<std::string> inputs = options.sheets;
  for (const std::string* file :
       {&options.palette_path, &options.names_path, &options.layout_path}) {
    if (!file->empty()) inputs.push_back(*file);
  }
  outcome<std::unique_ptr<output_folder>> output =
      output_folder::open(options.output.empty() ? job.record.name : options.output, inputs);
  if (!output) {
    report.error(output.error());
    return BUILD_FAILED;
  }
  job.output = std::move(*output);
  // Each && stops the chain at the first stage that fails, so a stage may count on the results of
  // all those before it. The sizes are checked before write_output, so no file is written for a
  // routine that no bank can hold.
  bool built = load_sheets(job) && cut_sheets(job) && choose_palette(job) && map_sprites(job) &&
               make_all_forms(job) && compile_forms(job) && check_routine_sizes(job) &&
               write_output(job);
  if (!built) report.stage("nothing written");
  return built ? BUILD_DONE : BUILD_FAILED;
}
