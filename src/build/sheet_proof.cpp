// The proof against the sheet. The routines were proved against the pictures the cut made;
// here the same drawings are held against the sheet itself, so that what the cut lost or the
// colour options moved is counted and said, and a difference nothing explains fails the build.

#include "build/sheet_proof.h"

#include <algorithm>
#include <unordered_map>

#include "build/progress.h"

namespace {

// Most moved colours a warning names for one sprite; the others are counted.
constexpr size_t MAX_NAMED_MOVES = 8;

// A picture of colour numbers carried through a variant together with the place of each pixel
// in the sprite's picture, so that the form's pixels are traced back to the sheet.
struct traced_picture {
  number_picture image;
  std::vector<int64_t> places;

  size_t at(int x, int y) const { return size_t(y) * size_t(image.width) + size_t(x); }
};

traced_picture blank_like(const traced_picture& source, int width) {
  traced_picture blank;
  blank.image = {
      width, source.image.height,
      std::vector<uint8_t>(size_t(width) * size_t(source.image.height), BACKGROUND_NUMBER)};
  blank.places.assign(blank.image.pixels.size(), -1);
  return blank;
}

void copy_pixel(const traced_picture& from, int from_x, int from_y, traced_picture& to, int to_x,
                int to_y) {
  to.image.pixels[to.at(to_x, to_y)] = from.image.pixels[from.at(from_x, from_y)];
  to.places[to.at(to_x, to_y)] = from.places[from.at(from_x, from_y)];
}

// MIRROR's geometry: about the content, the padding columns staying on the right.
traced_picture mirrored(const traced_picture& source) {
  int content_right = -1;
  for (int x = source.image.width - 1; x >= 0 && content_right < 0; --x) {
    for (int y = 0; y < source.image.height; ++y) {
      if (source.image.pixels[source.at(x, y)] != BACKGROUND_NUMBER) {
        content_right = x;
        break;
      }
    }
  }
  if (content_right < 0) return source;  // the mirror of an empty picture is the picture
  traced_picture mirror = blank_like(source, source.image.width);
  for (int y = 0; y < source.image.height; ++y) {
    for (int x = 0; x <= content_right; ++x) copy_pixel(source, content_right - x, y, mirror, x, y);
  }
  return mirror;
}

// FLIP's geometry: upside down.
traced_picture flipped(const traced_picture& source) {
  traced_picture flip = blank_like(source, source.image.width);
  for (int y = 0; y < source.image.height; ++y) {
    for (int x = 0; x < source.image.width; ++x) {
      copy_pixel(source, x, y, flip, x, source.image.height - 1 - y);
    }
  }
  return flip;
}

// ODD's geometry: a pixel to the right, 4 pixels wider when the last column holds content.
traced_picture shifted(const traced_picture& source) {
  const int width = source.image.width;
  bool last_column_used = false;
  for (int y = 0; y < source.image.height && width > 0; ++y) {
    last_column_used |= source.image.pixels[source.at(width - 1, y)] != BACKGROUND_NUMBER;
  }
  traced_picture odd = blank_like(source, last_column_used ? width + 4 : width);
  const int copied = last_column_used ? width : width - 1;
  for (int y = 0; y < source.image.height; ++y) {
    for (int x = 0; x < copied; ++x) copy_pixel(source, x, y, odd, x + 1, y);
  }
  return odd;
}

std::string drawn_text(uint8_t drawn, const std::vector<int32_t>& palette) {
  if (drawn == BACKGROUND_NUMBER) return "left it untouched";
  if (drawn == MIXED_NUMBER) return "gave it a colour that depends on the screen";
  std::string text = "drew colour number " + std::to_string(drawn);
  if (drawn < palette.size()) text += " (" + color_text(palette[drawn]) + ")";
  return text;
}

// Everything one comparison needs to know of the build.
struct sheet_comparison {
  const build_record& record;
  const std::vector<sheet_data>& sheets;
  std::optional<int32_t> frame;
  std::unordered_map<int32_t, uint8_t> numbers;       // palette colour to its first number
  std::unordered_map<int32_t, size_t> substitutions;  // sheet colour to its substitution
};

// True when the sheet pixel (x, y) lies in the rectangle of a sprite of that sheet other than
// `sprite`, which the cut gave it to.
bool in_other_sprite(const sheet_comparison& job, size_t sprite, int x, int y) {
  const size_t sheet = job.record.sprites[sprite].sheet;
  for (size_t other = 0; other < job.record.sprites.size(); ++other) {
    const cut_sprite& cut = job.record.sprites[other];
    if (other == sprite || cut.sheet != sheet) continue;
    const sheet_rect& rect = cut.rect;
    if (x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height) {
      return true;
    }
  }
  return false;
}

// Counts one pixel of a form where the routine drew `drawn` and the sheet shows `color`.
void count_pixel(const sheet_comparison& job, const sprite_form& form, int32_t color,
                 int32_t cut_color, uint8_t drawn, int sheet_x, int sheet_y,
                 sheet_difference& difference) {
  // -1: a colour the palette lacks, which no routine draws as such.
  int expected = BACKGROUND_NUMBER;
  if (color != BACKGROUND_COLOR) {
    auto found = job.numbers.find(color);
    expected = found != job.numbers.end() ? int(found->second) : -1;
  }
  if (expected == int(drawn)) return;
  if (auto moved = job.substitutions.find(color);
      moved != job.substitutions.end() &&
      job.record.substitutions[moved->second].drawn_number == drawn) {
    ++difference.moved[moved->second];
    return;
  }
  const bool erased = drawn == BACKGROUND_NUMBER && cut_color == BACKGROUND_COLOR;
  if (erased && job.frame && color == *job.frame) {
    ++difference.frame_erased;
  } else if (erased && in_other_sprite(job, form.sprite, sheet_x, sheet_y)) {
    ++difference.cut_with_other;
  } else {
    if (difference.unexplained++ == 0) difference.first = {sheet_x, sheet_y, color, drawn};
  }
}

sheet_difference compare_form(const sheet_comparison& job, size_t index,
                              const number_picture& sprite, const number_picture& drawn) {
  const sprite_form& form = job.record.forms[index];
  const cut_sprite& cut = job.record.sprites[form.sprite];
  const color_picture& sheet = job.sheets[cut.sheet].image;
  sheet_difference difference;
  difference.form = index;
  difference.moved.assign(job.record.substitutions.size(), 0);
  number_picture placed;
  const std::vector<int64_t> places = form_places(sprite, form.kind, placed);
  if (placed != form.image) {
    // The variant's geometry here is not the builders': nothing can be traced, so nothing
    // is proved.
    difference.unexplained = form.image.pixels.size();
    difference.first = unexplained_pixel{cut.rect.x, cut.rect.y, BACKGROUND_COLOR, MIXED_NUMBER};
    return difference;
  }
  const int width = std::max(placed.width, drawn.width);
  const int height = std::max(placed.height, drawn.height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t got = x < drawn.width && y < drawn.height
                              ? drawn.pixels[size_t(y) * size_t(drawn.width) + size_t(x)]
                              : BACKGROUND_NUMBER;
      int64_t place = -1;
      if (x < placed.width && y < placed.height) {
        place = places[size_t(y) * size_t(placed.width) + size_t(x)];
      }
      const int sprite_x = place < 0 ? -1 : int(place % cut.image.width);
      const int sprite_y = place < 0 ? -1 : int(place / cut.image.width);
      // Columns past the rectangle are the widening to a multiple of 4: background.
      const bool on_sheet = place >= 0 && sprite_x < cut.rect.width;
      const int sheet_x = on_sheet ? cut.rect.x + sprite_x : cut.rect.x + x;
      const int sheet_y = on_sheet ? cut.rect.y + sprite_y : cut.rect.y + y;
      const int32_t color = on_sheet ? sheet.at(sheet_x, sheet_y) : BACKGROUND_COLOR;
      const int32_t cut_color = place < 0 ? BACKGROUND_COLOR : cut.image.pixels[size_t(place)];
      count_pixel(job, form, color, cut_color, got, sheet_x, sheet_y, difference);
    }
  }
  return difference;
}

}  // namespace

std::vector<int64_t> form_places(const number_picture& sprite, unsigned kind,
                                 number_picture& placed) {
  traced_picture traced{sprite, std::vector<int64_t>(sprite.pixels.size())};
  for (size_t n = 0; n < traced.places.size(); ++n) traced.places[n] = int64_t(n);
  // The order in which a form applies its transforms: mirror, flip, then odd.
  if (kind & VARIANT_MIRROR) traced = mirrored(traced);
  if (kind & VARIANT_FLIP) traced = flipped(traced);
  if (kind & VARIANT_ODD) traced = shifted(traced);
  placed = std::move(traced.image);
  return std::move(traced.places);
}

size_t sheet_difference::total() const {
  size_t sum = frame_erased + cut_with_other + unexplained;
  for (size_t count : moved) sum += count;
  return sum;
}

std::vector<sheet_difference> compare_with_sheets(const build_record& record,
                                                  const std::vector<sheet_data>& sheets,
                                                  const std::vector<number_picture>& sprites,
                                                  std::optional<int32_t> frame,
                                                  const std::vector<number_picture>& drawn) {
  sheet_comparison job{record, sheets, frame, {}, {}};
  for (size_t n = 0; n < record.palette.size(); ++n) {
    job.numbers.try_emplace(record.palette[n], uint8_t(n));
  }
  for (size_t n = 0; n < record.substitutions.size(); ++n) {
    job.substitutions.try_emplace(record.substitutions[n].sheet_color, n);
  }
  std::vector<sheet_difference> differences;
  for (size_t index = 0; index < record.forms.size(); ++index) {
    const sprite_form& form = record.forms[index];
    const size_t number = size_t(form.draw_number);
    if (number >= drawn.size() || number >= record.routines.size() ||
        !record.routines[number].proved) {
      continue;
    }
    sheet_difference difference = compare_form(job, index, sprites[form.sprite], drawn[number]);
    if (difference.total() > 0) differences.push_back(std::move(difference));
  }
  return differences;
}

std::string sheet_difference_text(const build_record& record, const sheet_difference& difference,
                                  std::optional<int32_t> frame) {
  std::vector<std::string> causes;
  if (difference.frame_erased > 0) {
    causes.push_back(count_text(long(difference.frame_erased), "pixel") + " of the frame colour " +
                     color_text(frame.value_or(0)) + " erased by the cut");
  }
  if (difference.cut_with_other > 0) {
    causes.push_back(count_text(long(difference.cut_with_other), "pixel") +
                     " cut with another sprite whose rectangle holds them");
  }
  // The colours moved most first; a sheet of gradients moves thousands, of which a line names
  // a few and counts the rest.
  std::vector<size_t> moved_colors;
  for (size_t n = 0; n < difference.moved.size(); ++n) {
    if (difference.moved[n] > 0) moved_colors.push_back(n);
  }
  std::stable_sort(moved_colors.begin(), moved_colors.end(),
                   [&](size_t a, size_t b) { return difference.moved[a] > difference.moved[b]; });
  size_t unnamed_pixels = 0;
  for (size_t listed = 0; listed < moved_colors.size(); ++listed) {
    const size_t n = moved_colors[listed];
    if (listed >= MAX_NAMED_MOVES) {
      unnamed_pixels += difference.moved[n];
      continue;
    }
    const color_substitution& moved = record.substitutions[n];
    const uint8_t number = moved.drawn_number;
    causes.push_back(count_text(long(difference.moved[n]), "pixel") + " of " +
                     color_text(moved.sheet_color) + " drawn as " +
                     (number < record.palette.size() ? color_text(record.palette[number])
                                                     : "colour number " + std::to_string(number)) +
                     " (" + moved.cause + ")");
  }
  if (moved_colors.size() > MAX_NAMED_MOVES) {
    causes.push_back(count_text(long(unnamed_pixels), "pixel") + " of " +
                     count_text(long(moved_colors.size() - MAX_NAMED_MOVES), "other colour") +
                     " moved alike");
  }
  if (difference.unexplained > 0) {
    std::string text = count_text(long(difference.unexplained), "pixel") + " that nothing explains";
    if (difference.first) {
      const unexplained_pixel& first = *difference.first;
      text += ", the first at (" + std::to_string(first.x) + ", " + std::to_string(first.y) +
              ") where the sheet shows " +
              (first.sheet_color == BACKGROUND_COLOR ? std::string("the background")
                                                     : color_text(first.sheet_color)) +
              " and the routine " + drawn_text(first.drawn, record.palette);
    }
    causes.push_back(text);
  }
  std::string text = "differs from the sheet in " + count_text(long(difference.total()), "pixel");
  for (size_t n = 0; n < causes.size(); ++n) text += (n == 0 ? ": " : "; ") + causes[n];
  return text;
}
