// The drawing proof's own pieces: random sprites and the dispatch source read back.
#include "support/draw_harness.h"

#include <algorithm>
#include <array>

#include "support/routine_runner.h"

namespace draw_proof {

namespace {

// Lies outside the colour numbers 0 to 15, so no picked colour can be mistaken for a hole.
constexpr uint8_t BACKGROUND = 255;

using tavik_test::dice;

std::vector<uint8_t> pick_colours(dice& random) {
  std::vector<uint8_t> numbers(16);
  for (int n = 0; n < 16; ++n) numbers[size_t(n)] = uint8_t(n);
  // Shuffles all 16 numbers before the list is cut, so the colours kept are distinct and any of
  // the 16 can be among them.
  for (int n = 15; n > 0; --n) std::swap(numbers[size_t(n)], numbers[size_t(random.roll(0, n))]);
  numbers.resize(size_t(random.roll(1, 16)));
  return numbers;
}

}  // namespace

// All choices come from one dice in a fixed order, so adding or moving a roll changes the sprite
// that a seed gives.
sprite_pixels random_sprite(uint32_t seed, int width, int height, sprite_style style) {
  dice random(seed);
  sprite_pixels sprite{width, height, std::vector<uint8_t>(size_t(width) * size_t(height))};
  const std::vector<uint8_t> colours = pick_colours(random);
  auto colour = [&]() { return colours[size_t(random.roll(0, int(colours.size()) - 1))]; };
  // Words of four pixels that repeat, so that preloaded registers and accumulator runs occur.
  std::array<std::array<uint8_t, 4>, 3> words;
  for (auto& word : words) {
    for (uint8_t& pixel : word) pixel = colour();
  }
  // The hole rate for the whole sprite. Blob and tiles divide it as integers, so 10 becomes 2 for
  // a blob and 3 for tiles, and 3 becomes 0 for a blob.
  const int holes = std::array{0, 3, 10, 30, 60}[size_t(random.roll(0, 4))];
  for (int y = 0; y < height; ++y) {
    int run_left = 0;
    uint8_t run_colour = colour();
    bool run_solid = true;
    const auto& row_word = words[size_t(random.roll(0, 2))];
    for (int x = 0; x < width; ++x) {
      uint8_t& pixel = sprite.pixels[size_t(y) * size_t(width) + size_t(x)];
      switch (style) {
        case sprite_style::blank:
          pixel = BACKGROUND;
          break;
        case sprite_style::noise:
          pixel = random.chance(holes) ? BACKGROUND : colour();
          break;
        case sprite_style::blob: {
          // An ellipse in stripes of one colour, with the odd hole.
          double dx = (x + 0.5) / width - 0.5;
          double dy = (y + 0.5) / height - 0.5;
          // Offsets are measured from the centre as a share of each side, so the radius is 0.5 and
          // its square 0.25 whatever the sprite's size.
          bool inside = dx * dx + dy * dy <= 0.25;
          pixel = inside && !random.chance(holes / 4) ? colours[size_t(y / 3) % colours.size()]
                                                      : BACKGROUND;
          break;
        }
        case sprite_style::tiles:
          pixel = random.chance(holes / 3) ? BACKGROUND : row_word[size_t(x % 4)];
          break;
        case sprite_style::runs:
          // Alternating solid and transparent runs of any length, starting on either nibble.
          if (run_left == 0) {
            // run_solid starts each line as true and is flipped here first, so a line opens with a
            // transparent run of 1 to 7 pixels.
            run_solid = !run_solid;
            run_left = run_solid ? random.roll(1, 40) : random.roll(1, 7);
            run_colour = colour();
          }
          --run_left;
          // run_left counts down to 0, so the pattern is fixed to the run's end: a run of 10 has 2
          // pixels of run_colour, 4 from the word, then 4 of run_colour.
          pixel =
              run_solid ? (run_left % 8 < 4 ? run_colour : words[0][size_t(x % 4)]) : BACKGROUND;
          break;
      }
    }
  }
  return sprite;
}

std::vector<dispatch_entry> read_dispatch_tables(const std::string& text, const std::string& name) {
  std::vector<int> relatives;
  std::vector<int> banks;
  std::vector<int>* table = nullptr;
  const std::string bank_label = name + "Bank";
  for (const std::string& line : tavik_test::text_lines(text)) {
    std::string items;
    // A table goes on over lines with an empty label; any line of another form closes it, so later
    // data of other labels is not taken in.
    if (line.rfind(name + "Num\tHEX\t", 0) == 0 ||
        (table == &relatives && line.rfind("\tHEX\t", 0) == 0)) {
      table = &relatives;
      items = line.substr(line.find("HEX\t") + 4);
    } else if (line.rfind(bank_label + "\tDA\t", 0) == 0 ||
               (table == &banks && line.rfind("\tDA\t", 0) == 0)) {
      table = &banks;
      items = line.substr(line.find("DA\t") + 3);
    } else {
      table = nullptr;
      continue;
    }
    for (const std::string& item : tavik_test::split_text(items, ',')) {
      if (item.empty()) continue;
      if (table == &relatives) {
        // Each entry is written low byte first.
        unsigned value = unsigned(std::stoul(item, nullptr, 16));
        // Swaps the two bytes: 2C01 is read as 0x2C01 and stored as 0x012C, which is 300.
        relatives.push_back(int((value >> 8) | (value & 0xFF) << 8));
      } else {
        banks.push_back(std::stoi(item.substr(bank_label.size())));
      }
    }
  }
  // The longer table sets the count, and entries that the shorter one lacks keep -1, so a caller
  // can see the difference.
  std::vector<dispatch_entry> entries(std::max(relatives.size(), banks.size()));
  for (size_t i = 0; i < relatives.size(); ++i) entries[i].relative_number = relatives[i];
  for (size_t i = 0; i < banks.size(); ++i) entries[i].bank = banks[i];
  return entries;
}

}  // namespace draw_proof
