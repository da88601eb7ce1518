// The optimising generator against CODE's: cycles and bytes per kind
// of sprite with the lower bound beside them, what each idea of the optimiser
// gives, and the compile times of both.
//
//   optimizer_bench [--table] [--dump KIND] [EXAMPLE_FOLDER [COLOURS_FILE]]
//
// EXAMPLE_FOLDER holds the sprite_*.gif that `make demo` writes (default build/demo),
// COLOURS_FILE the example's colours (default examples/colors.txt). With --table only the
// tables are printed; otherwise the compile-time benchmarks run after them. --dump prints
// every routine of one kind, the optimised one and then the kept one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/store.h"
#include "compiler/compiler.h"
#include "compiler/optimizer.h"
#include "picture/picture.h"

namespace {

// Draws a corpus of game-like sprites, adds a batch of GIF files when one is found, and compiles
// them with both generators to print Markdown tables of cycles, bytes and compile times. The
// sprites sit in sprite_set groups inside the global all_sets, which main fills once and which the
// tables and the registered benchmarks then read. Figures flow from a compiled routine through
// totals_of into totals, are summed per set, routine kind or size, and leave through print_row.
// The generators share state held by store, so main calls STORE_INIT before the first compilation
// and STORE_FREE after the last. In pixel data, 255 marks the background.
constexpr uint8_t BACKGROUND = 255;

struct sprite_set {
  // Pixels are colour numbers, with BACKGROUND where nothing is to be drawn.
  std::string kind;
  std::vector<picture> sprites;
};

// Repeatable dice on every platform.
class dice {
 public:
  explicit dice(uint32_t seed) : engine_(seed) {}
  // Both ends are included: roll(-1, 1) takes the engine's number modulo 3, giving 0 to 2, and
  // adds -1. The remainder is used because the standard fixes the output of std::mt19937 but not
  // that of its distributions. high must not be below low, and even a one-value range uses up a
  // number.
  int roll(int low, int high) { return low + int(engine_() % uint32_t(high - low + 1)); }
  // The roll has 100 equally wide outcomes, so 0 never succeeds and 100 always does.
  bool chance(int percent) { return roll(0, 99) < percent; }

 private:
  std::mt19937 engine_;
};

// Starts with every pixel as background, so the drawing functions only write what they want
// visible. The palette entries are not set here.
picture blank_sprite(int width, int height) {
  picture sprite;
  sprite.width = width;
  sprite.height = height;
  sprite.nb_color = 16;
  sprite.data.assign(size_t(width) * size_t(height), BACKGROUND);
  return sprite;
}

// Rows are stored one after another without padding. There is no range check, so callers must keep
// x and y inside the sprite.
uint8_t& pixel(picture& sprite, int x, int y) {
  return sprite.data[size_t(y) * size_t(sprite.width) + size_t(x)];
}

// A body of a few colours in bands and spots, inside a shape, with a one-pixel outline in
// colour 1 around it: the look of game characters and bosses.
picture outlined_figure(dice& random, int width, int height) {
  picture sprite = blank_sprite(width, height);
  const int colours = random.roll(3, 7);
  const double lean = random.roll(-20, 20) / 100.0;
  // The shape is kept apart from the pixels so that the outline pass can test the shape itself,
  // whatever colours were painted on it.
  std::vector<bool> inside(size_t(width) * size_t(height));
  // The first and last rows, like the first and last columns below, stay out of the shape to leave
  // room for the outline.
  for (int y = 1; y + 1 < height; ++y) {
    // A head, a body and legs: the shape's half-width changes down the figure.
    const double t = double(y) / height;
    // Widths are fractions of the sprite's width: 0.42 on each side of the centre makes a body
    // covering 84 % of it. The head bulges with the sine, reaching about 0.38 at t = 0.15.
    const double half = t < 0.3 ? 0.28 + 0.1 * std::sin(t * 10) : t < 0.75 ? 0.42 : 0.3;
    // The centre slides sideways down the figure: with lean 0.2 it goes from about 0.4 at the top
    // to about 0.6 at the bottom.
    const double centre = 0.5 + lean * (t - 0.5);
    for (int x = 1; x + 1 < width; ++x) {
      const double u = (x + 0.5) / width;
      // From three quarters down, a strip 0.12 of the width around the centre stays empty and
      // separates the legs.
      const bool legs_gap = t >= 0.75 && std::abs(u - centre) < 0.06;
      if (std::abs(u - centre) < half && !legs_gap)
        inside[size_t(y) * size_t(width) + size_t(x)] = true;
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!inside[size_t(y) * size_t(width) + size_t(x)]) continue;
      // Splits the height into `colours` bands, and the remainder makes the last band reuse the
      // first colour. With 3 colours and height 30, rows 0 to 9 get 2, rows 10 to 19 get 3 and
      // rows 20 to 29 get 2 again.
      int colour = 2 + (y * colours / height) % (colours - 1);
      // Spots start at 2 because colour 1 is reserved for the outline.
      if (random.chance(8)) colour = random.roll(2, 15);
      pixel(sprite, x, y) = uint8_t(colour);
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Painted pixels are at most 15, so this passes over the figure and leaves only pixels
      // outside it.
      if (pixel(sprite, x, y) != BACKGROUND) continue;
      bool edge = false;
      // Only the four direct neighbours count, so a pixel that touches the shape just at a corner
      // stays background.
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        // The range test must come before the lookup, since pixels on the border have neighbours
        // outside the mask.
        if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
            inside[size_t(ny) * size_t(width) + size_t(nx)]) {
          edge = true;
        }
      }
      // Writing during the scan is harmless: the edge test reads the mask, so a fresh outline
      // pixel can't spread to its neighbours.
      if (edge) pixel(sprite, x, y) = 1;
    }
  }
  return sprite;
}

// A 16 × 16 solid tile: bricks, checks or a stone texture of two to four colours.
picture solid_tile(dice& random) {
  picture sprite = blank_sprite(16, 16);
  const int style = random.roll(0, 2);
  // The rolls are independent, so two or all three colours may be the same.
  const int a = random.roll(0, 15), b = random.roll(0, 15), c = random.roll(0, 15);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      int colour = a;
      // Bricks: every fourth row is a joint, and upright joints stand 8 pixels apart, shifted by 4
      // in every other course. Rows 0 to 2 have them at x = 0 and 8, rows 4 to 6 at x = 4 and 12.
      if (style == 0) colour = (y % 4 == 3 || (x + (y / 4 % 2) * 4) % 8 == 0) ? b : a;
      // Checks of 4 × 4 pixels.
      if (style == 1) colour = ((x / 4 + y / 4) % 2) ? a : b;
      // The second chance is rolled only when the first fails, so the shares are about 20 % c, 24
      // % b and 56 % a.
      if (style == 2) colour = random.chance(20) ? c : random.chance(30) ? b : a;
      pixel(sprite, x, y) = uint8_t(colour);
    }
  }
  return sprite;
}

// A small glyph of a font: strokes one or two pixels wide in one colour.
picture glyph(dice& random) {
  const int width = random.roll(0, 1) ? 8 : 6;
  const int height = random.roll(0, 1) ? 8 : 10;
  picture sprite = blank_sprite(width, height);
  const uint8_t colour = uint8_t(random.roll(1, 15));
  const int strokes = random.roll(2, 4);
  for (int s = 0; s < strokes; ++s) {
    // Starting at most at width - 2 leaves room for the second pixel of a thick stroke.
    int x = random.roll(0, width - 2), y = random.roll(0, height - 2);
    // A stroke with no sideways step is forced downwards, so it can't stay on one spot. Strokes
    // never go up.
    const int dx = random.roll(-1, 1), dy = dx == 0 ? 1 : random.roll(0, 1);
    const int thick = random.roll(1, 2);
    for (int k = 0; k < std::max(width, height); ++k) {
      for (int t = 0; t < thick; ++t) {
        // A stroke takes as many steps as the larger side and may leave the glyph on the way, so
        // each pixel is clipped.
        if (x + t >= 0 && x + t < width && y >= 0 && y < height) pixel(sprite, x + t, y) = colour;
      }
      x += dx;
      y += dy;
    }
  }
  return sprite;
}

// An explosion or a sparkle: a disc of noisy pixels thinning towards its edge.
picture noisy_effect(dice& random) {
  const int size = random.roll(12, 32);
  picture sprite = blank_sprite(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
      // Distance from the centre, scaled so that 1 is the circle touching the sprite's sides.
      const double r = std::sqrt(dx * dx + dy * dy) * 2;
      // The chance of a pixel falls with the distance: at r = 0.5 only rolls 51 to 99 pass, 49 in
      // 100. Outside the disc no number is rolled.
      if (r < 1 && random.roll(0, 99) > int(r * 100)) {
        pixel(sprite, x, y) =
            uint8_t(random.roll(0, 100) < 60 ? random.roll(9, 12) : random.roll(0, 15));
      }
    }
  }
  return sprite;
}

std::vector<sprite_set> game_corpus() {
  // One fixed seed feeds all the sets in turn, so a roll added or removed in any drawing function
  // changes every sprite drawn after it and makes earlier figures incomparable.
  dice random(1989);
  // The loops below address the sets by index, so this order must match theirs.
  std::vector<sprite_set> sets = {
      {"characters", {}}, {"tiles", {}}, {"bosses", {}}, {"glyphs", {}}, {"effects", {}}};
  for (int n = 0; n < 40; ++n) {
    sets[0].sprites.push_back(outlined_figure(random, random.roll(8, 32), random.roll(12, 32)));
  }
  for (int n = 0; n < 20; ++n) sets[1].sprites.push_back(solid_tile(random));
  for (int n = 0; n < 6; ++n) {
    sets[2].sprites.push_back(outlined_figure(random, random.roll(64, 128), random.roll(48, 96)));
  }
  for (int n = 0; n < 40; ++n) sets[3].sprites.push_back(glyph(random));
  for (int n = 0; n < 20; ++n) sets[4].sprites.push_back(noisy_effect(random));
  return sets;
}

// The example batch as CODE maps it: the background colour to 255, every other colour to
// its position in the colour list.
sprite_set example_batch(const std::string& folder, const std::string& colours_file) {
  sprite_set set{"example batch", {}};
  std::vector<int32_t> colours;
  std::ifstream in(colours_file);
  std::string line;
  while (std::getline(in, line)) {
    // Colours are read as hexadecimal. Blank lines are skipped and don't count towards a colour's
    // position.
    if (!line.empty()) colours.push_back(int32_t(std::stol(line, nullptr, 16)));
  }
  // A missing colours file also ends here, as an empty list. The empty set tells main that there
  // is no batch, and the check guards colours[0] below.
  if (colours.empty() || !std::filesystem::is_directory(folder)) return set;
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Fourteen characters leave exactly three between the prefix and the extension, as in
    // sprite_001.gif.
    if (name.rfind("sprite_", 0) == 0 && name.size() == 14 && name.ends_with(".gif")) {
      paths.push_back(entry.path().string());
    }
  }
  // Directory order is unspecified; sorting gives each sprite the same place and number on every
  // run.
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    outcome<gif_picture> image = load_gif(path);
    if (!image) continue;
    outcome<picture> sprite = rgb_to_picture(*image);
    if (!sprite) continue;
    // Slots start as background, so a palette colour missing from the list ends up as background
    // too.
    std::vector<uint8_t> map(256, BACKGROUND);
    for (int slot = 0; slot < sprite->nb_color && slot < 256; ++slot) {
      const int32_t colour = palette_color(*sprite, slot);
      // The first colour of the list is the background: skipping it leaves its slot at 255 instead
      // of 0.
      if (colour == colours[0]) continue;
      for (size_t k = 0; k < colours.size(); ++k) {
        // The search doesn't stop at a match, so a colour listed twice takes its last position.
        if (colours[k] == colour) map[size_t(slot)] = uint8_t(k);
      }
    }
    for (uint8_t& p : sprite->data) p = map[p];
    set.sprites.push_back(*sprite);
  }
  return set;
}

// Sums over any group of sprites. A single routine is a group of one, so sprites, sets and the
// whole corpus all add up through the same method.
struct totals {
  long code_cycles = 0;       // CODE's routines
  long optimized_cycles = 0;  // the kept routine: the optimised one, or CODE's
  long bound = 0;
  long tight_bound = 0;
  long code_bytes = 0;
  long optimized_bytes = 0;
  int kept_code = 0;
  int sprites = 0;
  void add(const totals& other) {
    code_cycles += other.code_cycles;
    optimized_cycles += other.optimized_cycles;
    bound += other.bound;
    tight_bound += other.tight_bound;
    code_bytes += other.code_bytes;
    optimized_bytes += other.optimized_bytes;
    kept_code += other.kept_code;
    sprites += other.sprites;
  }
};

// The options of -O with CODE's routine made for every sprite, for its figures.
optimizer_options with_code_routine() {
  optimizer_options options;
  // The tables need code_routine_cycle and code_routine_byte for each sprite, whichever routine is
  // kept.
  options.always_code_routine = true;
  return options;
}

// One kept routine's figures as totals.
totals totals_of(const optimized_routine& routine) {
  totals one;
  one.code_cycles = routine.code_routine_cycle;
  one.optimized_cycles = routine.nb_cycle;
  one.bound = routine.bound_cycle;
  one.tight_bound = routine.tight_bound_cycle;
  one.code_bytes = routine.code_routine_byte;
  one.optimized_bytes = routine.nb_byte;
  one.kept_code = routine.optimized ? 0 : 1;
  one.sprites = 1;
  return one;
}

totals measure(const sprite_set& set, const optimizer_options& options) {
  totals sum;
  int number = 0;
  for (const picture& sprite : set.sprites) {
    // The number advances even when a compilation fails, so it stays the sprite's position in its
    // set.
    const outcome<optimized_routine> compiled = compile_optimized(sprite, number++, options);
    // A failed sprite is left out of both sides of the comparison and out of the sprite count.
    if (!compiled) continue;
    sum.add(totals_of(*compiled));
  }
  return sum;
}

// Positive when the optimised figure is lower: 200 against 150 gives 25. It turns negative when it
// is higher, and a zero base gives 0 instead of a division by zero.
double percent_below(long code, long optimized) {
  return code == 0 ? 0 : 100.0 * double(code - optimized) / double(code);
}

void print_row(const char* name, const totals& sum) {
  // The ten values must stay in the column order of TABLE_HEAD. The floor of 1 on the bytes lets
  // an empty group print without dividing by zero.
  std::printf("| %s | %d | %ld | %ld | %.1f %% | %ld | %ld | %ld | %ld | %.2f |\n", name,
              sum.sprites, sum.code_cycles, sum.optimized_cycles,
              percent_below(sum.code_cycles, sum.optimized_cycles), sum.bound, sum.tight_bound,
              sum.code_bytes, sum.optimized_bytes,
              double(sum.optimized_bytes) / double(std::max(sum.code_bytes, 1L)));
}

// Used directly as a printf format with one string, the title of the first column, so a literal
// percent sign in it would have to be doubled.
const char* const TABLE_HEAD =
    "| %s | sprites | CODE cycles | optimised cycles | gain | bound | tight bound | "
    "CODE bytes | optimised bytes | bytes ratio |\n|---|---|---|---|---|---|---|---|---|---|\n";

// The game-like corpus (every set but the example batch) by the routine kind kept and by
// sprite size (the larger side: up to 8, 16, 24, 32 pixels, and larger).
void print_breakdowns(const std::vector<sprite_set>& sets) {
  std::array<totals, 3> kinds{};
  std::array<totals, 5> sizes{};
  for (const sprite_set& set : sets) {
    // Matches the name given in example_batch; the two must change together.
    if (set.kind == "example batch") continue;
    int number = 0;
    for (const picture& sprite : set.sprites) {
      const outcome<optimized_routine> compiled =
          compile_optimized(sprite, number++, with_code_routine());
      if (!compiled) continue;
      const totals one = totals_of(*compiled);
      // The kept routine is checked first, so long_indexed only matters for optimised ones. The
      // indices follow kind_names below.
      kinds[!compiled->optimized ? 0 : compiled->long_indexed ? 2 : 1].add(one);
      const int side = std::max(sprite.width, sprite.height);
      // An 8 × 20 sprite has side 20 and lands in group 2, "17 to 24". The indices follow
      // size_names below.
      sizes[side <= 8 ? 0 : side <= 16 ? 1 : side <= 24 ? 2 : side <= 32 ? 3 : 4].add(one);
    }
  }
  std::printf(TABLE_HEAD, "routine kept (game-like corpus)");
  const char* kind_names[] = {"CODE's routine", "through S", "long indexed"};
  for (size_t k = 0; k < kinds.size(); ++k) print_row(kind_names[k], kinds[k]);
  std::printf("\n");
  std::printf(TABLE_HEAD, "larger side (game-like corpus)");
  const char* size_names[] = {"up to 8", "9 to 16", "17 to 24", "25 to 32", "more than 32"};
  for (size_t k = 0; k < sizes.size(); ++k) print_row(size_names[k], sizes[k]);
  std::printf("\n");
}

void print_results(const std::vector<sprite_set>& sets) {
  std::printf(TABLE_HEAD, "kind");
  totals all;
  totals game;
  for (const sprite_set& set : sets) {
    const totals sum = measure(set, with_code_routine());
    print_row(set.kind.c_str(), sum);
    all.add(sum);
    // Without an example batch, the game-like row and the total are the same.
    if (set.kind != "example batch") game.add(sum);
  }
  print_row("game-like corpus", game);
  print_row("total", all);
  std::printf("\n");
}

// Each idea switched off on its own, the rest kept: what the optimised routines lose.
void print_ideas(const std::vector<sprite_set>& sets) {
  // One row of the table: a label and the change it makes to otherwise equal options.
  struct idea {
    const char* name;
    std::function<void(optimizer_options&)> switch_off;
  };
  // The first entry changes nothing and is the baseline for the other rows. The search_plans entry
  // turns an option on, so its row shows what that would bring rather than a loss.
  const idea ideas[] = {
      {"all ideas", [](optimizer_options&) {}},
      {"no register search (X, Y, D unused)",
       [](optimizer_options& o) { o.choose_registers = false; }},
      {"registers chosen once for the whole sprite",
       [](optimizer_options& o) { o.reload_registers = false; }},
      {"(switched on) a second plan: push threshold 4, mode cost 6",
       [](optimizer_options& o) { o.search_plans = true; }},
      {"no masked words beside a solid byte", [](optimizer_options& o) { o.masked_words = false; }},
      {"a station's first solid words stored, not pushed",
       [](optimizer_options& o) { o.push_station_words = false; }},
      {"8-bit work done wherever reachable",
       [](optimizer_options& o) { o.group_byte_work = false; }},
      {"state register always with 16 bits",
       [](optimizer_options& o) { o.byte_state_register = false; }},
      {"D saved and restored always (PHD, PLD)",
       [](optimizer_options& o) { o.lean_frame = false; }},
      {"S saved in the bank's cell, never in X (no TSX, TXS)",
       [](optimizer_options& o) { o.stack_in_x = false; }},
      {"every move of S with TSC (the accumulator's S unused)",
       [](optimizer_options& o) { o.stack_in_accumulator = false; }},
      {"an 8-bit unit where S stands by STA $00,S, not PHA",
       [](optimizer_options& o) { o.byte_push = false; }},
      {"a station with nothing it must draw drawn all the same",
       [](optimizer_options& o) { o.lazy_stations = false; }},
      {"CLI after the last REP, not REP #$34",
       [](optimizer_options& o) { o.fold_interrupt_flag = false; }},
      {"masked units just above S by LDA and STA sr,S, not PLA and PHA",
       [](optimizer_options& o) { o.pull_masked = false; }},
      {"a line's first run not charged for the units left of it",
       [](optimizer_options& o) { o.charge_trailing_runs = false; }},
      {"no long indexed kind (every routine through S)",
       [](optimizer_options& o) { o.long_indexed = false; }},
  };
  std::printf("| idea switched off | ");
  for (const sprite_set& set : sets) std::printf("%s | ", set.kind.c_str());
  std::printf("total |\n|---|");
  // One separator for each set and one more for the total; the idea's own column is already
  // printed.
  for (size_t k = 0; k <= sets.size(); ++k) std::printf("---|");
  std::printf("\n");
  for (const idea& item : ideas) {
    // Fresh options for each row keep one idea's change from leaking into the next. never_slower
    // is off in all rows, the baseline included, so they differ only in the idea itself.
    optimizer_options options;
    options.never_slower = false;
    item.switch_off(options);
    std::printf("| %s | ", item.name);
    long total = 0;
    for (const sprite_set& set : sets) {
      long cycles = 0;
      int number = 0;
      for (const picture& sprite : set.sprites) {
        // Calls the optimiser directly, so the sums hold its own cycles without the choice between
        // two routines.
        cycles += generate_fast_routine(sprite, number++, options).nb_cycle;
      }
      total += cycles;
      std::printf("%ld | ", cycles);
    }
    std::printf("%ld |\n", total);
  }
  std::printf("\n");
}

double seconds_of(const std::function<void()>& work) {
  // The steady clock never jumps when the system time is adjusted.
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Compile times: CODE's path (analysis, generation, text), the optimiser alone and
// the whole of -O (both, and the choice), timed in turn over all sprites; the fastest of nine
// rounds of each, so that what else the machine runs weighs on all alike.
void print_times(const std::vector<sprite_set>& sets) {
  // Start values far above any real round, so the first measurement replaces them.
  double code = 1e9;
  double alone = 1e9;
  double both = 1e9;
  for (int round = 0; round < 9; ++round) {
    code = std::min(code, seconds_of([&] {
                      for (const sprite_set& set : sets) {
                        for (const picture& sprite : set.sprites) {
                          // The order matters: this analysis yields the byte picture that
                          // generation takes, and code_lines_text, which has no arguments, is read
                          // only after generation has succeeded.
                          outcome<picture> bytes = build_byte_picture(sprite, "", 0);
                          if (!bytes || !generate_sprite_code(*bytes, sprite, 1)) continue;
                          benchmark::DoNotOptimize(code_lines_text());
                        }
                      }
                    }));
    alone = std::min(alone, seconds_of([&] {
                       for (const sprite_set& set : sets) {
                         for (const picture& sprite : set.sprites) {
                           // DoNotOptimize keeps the compiler from discarding work whose result is
                           // otherwise unused.
                           benchmark::DoNotOptimize(generate_fast_routine(sprite, 1));
                         }
                       }
                     }));
    both = std::min(both, seconds_of([&] {
                      for (const sprite_set& set : sets) {
                        for (const picture& sprite : set.sprites) {
                          benchmark::DoNotOptimize(compile_optimized(sprite, 1));
                        }
                      }
                    }));
  }
  // The factors are relative to CODE's time: 2.00x means twice as long.
  std::printf(
      "compile time of all sprites, fastest of 9 rounds: CODE %.2f ms, optimiser "
      "alone %.2f ms (%.2fx), -O with both and the choice %.2f ms (%.2fx)\n\n",
      code * 1000, alone * 1000, alone / code, both * 1000, both / code);
}

// Global because the benchmark functions receive only their State. main must fill it before the
// benchmarks run.
std::vector<sprite_set> all_sets;

// One iteration compiles every sprite of every set, so the reported time is for the whole corpus,
// not for one sprite.
void compile_code_generator(benchmark::State& state) {
  for (auto _ : state) {
    for (const sprite_set& set : all_sets) {
      for (const picture& sprite : set.sprites) {
        outcome<picture> bytes = build_byte_picture(sprite, "", 0);
        if (!bytes || !generate_sprite_code(*bytes, sprite, 1)) continue;
        benchmark::DoNotOptimize(code_lines_text());
      }
    }
  }
}
BENCHMARK(compile_code_generator)->Unit(benchmark::kMillisecond);

// Times compile_optimized with its default options, the counterpart of the "-O with both" figure
// in print_times rather than of the optimiser alone.
void compile_optimizer(benchmark::State& state) {
  for (auto _ : state) {
    for (const sprite_set& set : all_sets) {
      for (const picture& sprite : set.sprites)
        benchmark::DoNotOptimize(compile_optimized(sprite, 1));
    }
  }
}
BENCHMARK(compile_optimizer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv first, so the loop below sees only what is left.
  benchmark::Initialize(&argc, argv);
  bool table_only = false;
  std::string dump_kind;
  std::vector<std::string> arguments;
  for (int k = 1; k < argc; ++k) {
    // Needs a kind after it; the inner increment consumes that word so it isn't taken for the
    // folder.
    if (std::string(argv[k]) == "--dump" && k + 1 < argc) {
      dump_kind = argv[++k];
    } else if (std::string(argv[k]) == "--table") {
      table_only = true;
    } else {
      arguments.push_back(argv[k]);
    }
  }
  const std::string folder = arguments.size() > 0 ? arguments[0] : "build/demo";
  const std::string colours = arguments.size() > 1 ? arguments[1] : "examples/colors.txt";
  // Comes before the first picture is loaded or compiled; both ways out of main below release the
  // store again.
  store(STORE_INIT);
  all_sets.push_back(example_batch(folder, colours));
  if (all_sets[0].sprites.empty()) {
    std::printf("(no example batch in %s: run `make demo` first)\n", folder.c_str());
    // Dropping the empty set keeps an empty row and column out of the tables. The batch is the
    // only set at this point, so clearing everything is enough.
    all_sets.clear();
  }
  for (sprite_set& set : game_corpus()) all_sets.push_back(std::move(set));
  if (!dump_kind.empty()) {
    // Every routine of one kind, the optimised one then the kept one, to read.
    optimizer_options options;
    // Applies only to the first routine printed for each sprite; the kept one below is compiled
    // with the defaults.
    options.never_slower = false;
    for (const sprite_set& set : all_sets) {
      // The kind must match exactly, for example "tiles"; a name that matches no set prints no
      // routines.
      if (set.kind != dump_kind) continue;
      for (const picture& sprite : set.sprites) {
        std::printf("%s", generate_fast_routine(sprite, 0, options).text.c_str());
        const outcome<optimized_routine> kept = compile_optimized(sprite, 0);
        if (kept) std::printf("%s", kept->text.c_str());
      }
    }
    store(STORE_FREE);
    return 0;
  }
  print_results(all_sets);
  print_breakdowns(all_sets);
  print_ideas(all_sets);
  print_times(all_sets);
  // BENCHMARK only registers the functions; nothing is timed by the library until this call.
  if (!table_only) benchmark::RunSpecifiedBenchmarks();
  store(STORE_FREE);
  benchmark::Shutdown();
  return 0;
}
