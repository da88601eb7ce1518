// The colours of a build. Everything here is integer arithmetic on packed 0xRRGGBB colours, or
// doubles only where a choice is compared, so that the same sheet gives the same palette.

#include "build/colors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include "base/number_text.h"

namespace {

// Counts the colours of the cut sprites, reduces them to a palette or maps them onto one, and
// writes a palette out as bytes or text. sprite_color_order yields a counted list of the kind that
// median_cut and nearest_moves take, and both keep its order in their results. The palette writers
// pass through machine_word, which rounds a colour to four bits a channel; median_cut groups by
// that same word, so its entries stay distinct once rounded. No function keeps state between
// calls.
int channel_of(int32_t color, int channel) { return int(color >> (16 - 8 * channel)) & 0xFF; }

// Where a colour was first seen: the sheet, then the row, then the column.
struct first_seen {
  size_t sheet = 0;
  int y = 0;
  int x = 0;
  bool operator<(const first_seen& other) const {
    if (sheet != other.sheet) return sheet < other.sheet;
    if (y != other.y) return y < other.y;
    return x < other.x;
  }
};

struct color_tally {
  size_t pixels = 0;
  first_seen seen;
};

// One box of the median cut: a range of the colours it was given.
struct color_box {
  std::vector<sheet_color> members;
  double spread = 0;  // the pixel-weighted sum of squared distances to the mean
};

// Needs at least one member, since the sums are divided by the total weight. A colour listed with
// 0 pixels weighs 1, so that weight cannot be 0.
void measure(color_box& box) {
  std::array<double, 3> sum{}, squares{};
  double weight = 0;
  for (const sheet_color& member : box.members) {
    const double pixels = double(std::max<size_t>(member.pixels, 1));
    weight += pixels;
    for (int channel = 0; channel < 3; ++channel) {
      const double value = channel_of(member.color, channel);
      sum[size_t(channel)] += pixels * value;
      squares[size_t(channel)] += pixels * value * value;
    }
  }
  box.spread = 0;
  for (size_t channel = 0; channel < 3; ++channel) {
    // Sum of squares less squared sum over weight gives the squared distances without a second
    // pass: reds 0 and 10 of one pixel each give 100 - 100 / 2 = 50, which is 25 + 25.
    box.spread += squares[channel] - sum[channel] * sum[channel] / weight;
  }
}

// Splits a box of two colours or more across its widest channel at the weighted median.
std::pair<color_box, color_box> split(const color_box& box) {
  std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
  for (const sheet_color& member : box.members) {
    for (int channel = 0; channel < 3; ++channel) {
      low[size_t(channel)] = std::min(low[size_t(channel)], channel_of(member.color, channel));
      high[size_t(channel)] = std::max(high[size_t(channel)], channel_of(member.color, channel));
    }
  }
  int widest = 0;
  for (int channel = 1; channel < 3; ++channel) {
    // Strictly wider, so equal ranges go to red before green and green before blue.
    if (high[size_t(channel)] - low[size_t(channel)] > high[size_t(widest)] - low[size_t(widest)]) {
      widest = channel;
    }
  }
  std::vector<sheet_color> members = box.members;
  std::sort(members.begin(), members.end(), [widest](const sheet_color& a, const sheet_color& b) {
    const int first = channel_of(a.color, widest), second = channel_of(b.color, widest);
    // std::sort is not stable; the whole colour as second key fixes the order of members that
    // share a channel value.
    return first != second ? first < second : a.color < b.color;
  });
  size_t total = 0;
  for (const sheet_color& member : members) total += std::max<size_t>(member.pixels, 1);
  size_t cut = 0, before = 0;
  // Both halves get at least one colour: `cut` is raised before the test, and the loop ends with
  // one member left over. Weights 5, 1, 1 cut after the first, as 2 * 5 >= 7; weights 1, 1, 5
  // never reach half and cut at 2, leaving the heavy colour alone.
  while (cut + 1 < members.size()) {
    before += std::max<size_t>(members[cut].pixels, 1);
    ++cut;
    if (2 * before >= total) break;
  }
  std::pair<color_box, color_box> halves;
  halves.first.members.assign(members.begin(), members.begin() + long(cut));
  halves.second.members.assign(members.begin() + long(cut), members.end());
  measure(halves.first);
  measure(halves.second);
  return halves;
}

// The box's most frequent colour, which keeps the colours that matter most exact; the
// smaller colour among equals.
int32_t representative(const color_box& box) {
  // The box must not be empty. In median_cut a member's pixels are those of its whole group of
  // equal machine words.
  const sheet_color* best = &box.members.front();
  for (const sheet_color& member : box.members) {
    if (member.pixels > best->pixels ||
        (member.pixels == best->pixels && member.color < best->color)) {
      best = &member;
    }
  }
  return best->color;
}

std::string hex_word(uint16_t word) { return "$" + hex_digits(word, 4); }

}  // namespace

std::vector<sheet_color> sprite_color_order(const std::vector<cut_sprite>& sprites,
                                            const std::vector<int32_t>& table) {
  std::unordered_map<int32_t, color_tally> tallies;
  for (const cut_sprite& sprite : sprites) {
    for (int y = 0; y < sprite.image.height; ++y) {
      for (int x = 0; x < sprite.image.width; ++x) {
        const int32_t pixel = sprite.image.at(x, y);
        // The marker is -1, which channel_of would read as white, so it has to be dropped before
        // any colour arithmetic.
        if (pixel == BACKGROUND_COLOR) continue;
        // Positions are taken on the sheet, not in the sprite, so the order in which sprites were
        // cut does not affect which colour counts as seen first.
        const first_seen here{sprite.sheet, sprite.rect.y + y, sprite.rect.x + x};
        auto [found, added] = tallies.try_emplace(pixel, color_tally{0, here});
        ++found->second.pixels;
        if (!added && here < found->second.seen) found->second.seen = here;
      }
    }
  }
  std::unordered_map<int32_t, size_t> table_place;
  // try_emplace keeps the first place of a colour that the table holds twice.
  for (size_t n = 0; n < table.size(); ++n) table_place.try_emplace(table[n], n);
  std::vector<std::pair<int32_t, color_tally>> ordered(tallies.begin(), tallies.end());
  const auto place = [&table_place, &table](int32_t color) {
    auto found = table_place.find(color);
    // Colours outside the table share the place past its end: they follow all table colours,
    // ordered among themselves by where they were first seen. With an empty table that is the
    // whole order.
    return found == table_place.end() ? table.size() : found->second;
  };
  std::sort(ordered.begin(), ordered.end(), [&place](const auto& a, const auto& b) {
    const size_t first = place(a.first), second = place(b.first);
    if (first != second) return first < second;
    return a.second.seen < b.second.seen;
  });
  std::vector<sheet_color> colors;
  for (const auto& [color, tally] : ordered) colors.push_back({color, tally.pixels});
  return colors;
}

uint32_t color_distance(int32_t first, int32_t second) {
  // Twice the mean red, so no half is lost. The three weights below always add up to 4606, so the
  // largest distance, black to white, is 4606 * 255 * 255 = 299505150 and fits an int.
  const int red_sum = channel_of(first, 0) + channel_of(second, 0);
  const int red = channel_of(first, 0) - channel_of(second, 0);
  const int green = channel_of(first, 1) - channel_of(second, 1);
  const int blue = channel_of(first, 2) - channel_of(second, 2);
  // (2 + r/256) dR^2 + 4 dG^2 + (2 + (255 - r)/256) dB^2 with r the mean red, times 512 so
  // that it stays in integers.
  return uint32_t((1024 + red_sum) * red * red + 2048 * green * green +
                  (1534 - red_sum) * blue * blue);
}

// Entries are excluded by colour, so each entry of an excluded colour is passed over. The lowest
// index wins a tie; the result is empty when no entry is left.
std::optional<size_t> nearest_entry(int32_t color, const std::vector<int32_t>& palette,
                                    const std::vector<int32_t>& excluded) {
  std::optional<size_t> best;
  uint32_t best_distance = 0;
  for (size_t n = 0; n < palette.size(); ++n) {
    if (std::find(excluded.begin(), excluded.end(), palette[n]) != excluded.end()) continue;
    const uint32_t distance = color_distance(color, palette[n]);
    if (!best || distance < best_distance) {
      best = n;
      best_distance = distance;
    }
  }
  return best;
}

std::vector<int32_t> median_cut(const std::vector<sheet_color>& colors, size_t count) {
  if (colors.empty() || count == 0) return {};
  // Colours the machine shows as one are one colour to the cut, of all their pixels, standing
  // as the most frequent of them: two entries of one word would waste a place of the palette.
  std::vector<sheet_color> shown;
  std::vector<size_t> standing_pixels;  // the pixels of the colour each stands as
  std::unordered_map<uint16_t, size_t> shown_place;
  for (const sheet_color& color : colors) {
    auto [found, added] = shown_place.try_emplace(machine_word(color.color), shown.size());
    if (added) {
      shown.push_back(color);
      standing_pixels.push_back(color.pixels);
      continue;
    }
    sheet_color& group = shown[found->second];
    // Compared with the standing colour's own pixels, not the group's total: with 4, 3 and then 5
    // pixels the third takes over, though the group already has 7. On a tie the earlier colour
    // stays.
    if (color.pixels > standing_pixels[found->second]) {
      group.color = color.color;
      standing_pixels[found->second] = color.pixels;
    }
    group.pixels += color.pixels;
  }
  std::vector<color_box> boxes(1);
  boxes.front().members = shown;
  measure(boxes.front());
  while (boxes.size() < count) {
    // The box that stands worst for its colours is split; the first of equals.
    color_box* widest = nullptr;
    for (color_box& box : boxes) {
      if (box.members.size() < 2) continue;
      if (widest == nullptr || box.spread > widest->spread) widest = &box;
    }
    // Each box is down to one colour, so the palette comes out shorter than `count`.
    if (widest == nullptr) break;
    auto [low, high] = split(*widest);
    *widest = std::move(low);
    // This may reallocate `boxes` and leave `widest` dangling, so the low half must be stored
    // before it.
    boxes.push_back(std::move(high));
  }
  std::unordered_map<int32_t, bool> chosen;
  for (const color_box& box : boxes) chosen[representative(box)] = true;
  std::vector<int32_t> palette;
  // Walking the input gives the palette the order of `colors` rather than the order in which boxes
  // were split.
  for (const sheet_color& color : colors) {
    if (chosen.count(color.color) != 0) palette.push_back(color.color);
  }
  return palette;
}

std::optional<std::vector<color_move>> nearest_moves(const std::vector<sheet_color>& colors,
                                                     const std::vector<int32_t>& palette,
                                                     const std::vector<int32_t>& excluded) {
  std::vector<color_move> moves;
  for (const sheet_color& color : colors) {
    // An exact match needs no move, even if its colour is in `excluded`, which only bars entries
    // as targets.
    if (std::find(palette.begin(), palette.end(), color.color) != palette.end()) continue;
    std::optional<size_t> nearest = nearest_entry(color.color, palette, excluded);
    // One colour without a target fails the whole call; an empty list instead means that every
    // colour is in the palette.
    if (!nearest) return std::nullopt;
    moves.push_back({color.color, palette[*nearest], *nearest, color.pixels});
  }
  return moves;
}

// Rounds 0 to 255 to the nearest of 0 to 15: 8 gives 247 / 255 = 0, 9 gives 262 / 255 = 1, and 255
// gives 15.
int machine_channel(int channel) { return (channel * 15 + 127) / 255; }

// Packs red, green and blue from high to low: 0xFF8000 becomes 0x0F80.
uint16_t machine_word(int32_t color) {
  return uint16_t(machine_channel(channel_of(color, 0)) << 8 |
                  machine_channel(channel_of(color, 1)) << 4 |
                  machine_channel(channel_of(color, 2)));
}

// The result has 16 words whatever the palette's size: missing entries are 0, which is black, and
// entries past the sixteenth are dropped.
std::vector<uint16_t> machine_words(const std::vector<int32_t>& palette) {
  std::vector<uint16_t> words(MAX_PALETTE_COLORS, 0);
  for (size_t n = 0; n < palette.size() && n < words.size(); ++n)
    words[n] = machine_word(palette[n]);
  return words;
}

std::vector<machine_collision> machine_collisions(const std::vector<int32_t>& palette,
                                                  const std::vector<bool>& shown) {
  std::vector<machine_collision> collisions;
  for (size_t first = 0; first < palette.size(); ++first) {
    if (first >= shown.size() || !shown[first]) continue;
    for (size_t second = first + 1; second < palette.size(); ++second) {
      // An entry beyond the end of `shown` counts as not shown. Equal colours are no collision,
      // since rounding loses no difference between them.
      if (second >= shown.size() || !shown[second] || palette[first] == palette[second]) continue;
      if (machine_word(palette[first]) == machine_word(palette[second])) {
        collisions.push_back({first, second, machine_word(palette[first])});
      }
    }
  }
  return collisions;
}

std::string palette_binary(const std::vector<int32_t>& palette) {
  std::string bytes;
  for (uint16_t word : machine_words(palette)) {
    // Low byte first, as the 65816 reads a word: 0x0F80 is written as 80 0F. The result is 32
    // bytes, with colour n at offset 2n.
    bytes += char(word & 0xFF);
    bytes += char(word >> 8);
  }
  return bytes;
}

std::string palette_gimp_text(const std::string& name, const std::vector<int32_t>& palette,
                              int32_t background) {
  std::string text = "GIMP Palette\nName: " + name + "\nColumns: 16\n";
  text += "# written by tavik-build: colour n is the n-th line, with its Super Hi-Res word\n";
  for (size_t n = 0; n < palette.size(); ++n) {
    for (int channel = 0; channel < 3; ++channel) {
      text += decimal_text(int64_t(channel_of(palette[n], channel)), 3, ' ') + " ";
    }
    // Replaces the space after the blue value with the tab that sets off the entry's name.
    text.back() = '\t';
    text += "colour " + std::to_string(n) + " " + hex_word(machine_word(palette[n])) +
            (palette[n] == background ? " background" : "") + "\n";
  }
  return text;
}

std::string palette_include_lines(const std::string& name, const std::vector<int32_t>& palette) {
  std::string text = "; The palette: colour n as its word $0RGB, for a palette at $E19E00\n";
  const std::vector<uint16_t> words = machine_words(palette);
  // Runs over the padded words, so all sixteen names are defined even for a shorter palette.
  for (size_t n = 0; n < words.size(); ++n) {
    text += name + "Palette" + std::to_string(n) + "\t=\t" + hex_word(words[n]) + "\n";
  }
  return text;
}

std::string palette_header_lines(const std::string& name, const std::vector<int32_t>& palette) {
  std::string text =
      "/* The palette: colour n as its word 0x0RGB, for a palette at $E19E00. */\n"
      "static const unsigned short " +
      name + "_palette[16] = {\n ";
  const std::vector<uint16_t> words = machine_words(palette);
  for (size_t n = 0; n < words.size(); ++n) {
    text += " 0x" + hex_digits(words[n], 4) + ",";
    // Breaks the row after the eighth word; the comma after the last one is valid in a C
    // initialiser.
    if (n == 7) text += "\n ";
  }
  text += "\n};\n";
  return text;
}
