// A GIF file of any bytes through the whole CODE path: load, convert, colour
// mapping, analysis, routine generation and the code file. The picture's own
// colours are listed on the command line, so most pictures that load reach the
// compiler. Whatever happens, the input file stays as it was, a failure leaves
// no code file behind, and a code file that is written assembles again; packed
// into a bank and run in the 65C816 simulator, its routine draws every pixel of
// the picture, touches nothing else and takes the cycles its code file claims.

#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The routine runner of the tests, built into this target as it stands.
#include "../tests/support/routine_runner.cpp"
#include "bank/bank.h"
#include "base/store.h"
#include "compiler/compiler.h"
#include "picture/gif_reader.h"
#include "picture/picture.h"

namespace {

const std::filesystem::path& scratch_folder() {
  // Kept on the heap for the whole process: the clean-up at exit must still find it.
  static const std::filesystem::path& folder = *new std::filesystem::path([] {
    std::string made = (std::filesystem::temp_directory_path() / "tavik_code_path_XXXXXX").string();
    if (mkdtemp(made.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return std::filesystem::path(made);
  }());
  return folder;
}

void empty_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

std::vector<uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks what the reader and the converter promise about any picture they give.
void check_picture(const rgb_image& image, const picture* indexed) {
  if (image.width <= 0 || image.height <= 0) std::abort();
  if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) std::abort();
  if (indexed == nullptr) return;
  if (indexed->width != image.width || indexed->height != image.height) std::abort();
  if (indexed->nb_color < 1 || indexed->nb_color > 256) std::abort();
  if (indexed->data.size() != static_cast<size_t>(image.width) * image.height) std::abort();
  for (int slot = 1; slot < indexed->nb_color; ++slot) {
    if (palette_color(*indexed, slot - 1) >= palette_color(*indexed, slot)) std::abort();
  }
  for (size_t at = 0; at < indexed->data.size(); ++at) {
    uint8_t index = indexed->data[at];
    if (index >= indexed->nb_color) std::abort();
    const uint8_t* rgb = &image.rgb[at * 3];
    if (palette_color(*indexed, index) != packed_color(rgb[0], rgb[1], rgb[2])) std::abort();
  }
}

// The bytes of the routine that the store's code lines add up to.
int64_t code_size() {
  int32_t nb_line = 0;
  store(STORE_GET_NB_CODE_LINE, &nb_line);
  int64_t total = 0;
  for (int32_t number = 1; number <= nb_line; ++number) {
    code_line* line = nullptr;
    store(STORE_GET_CODE_LINE, &number, &line);
    if (line != nullptr) total += line->nb_byte;
  }
  return total;
}

// The picture as CODE must draw it: colour numbers in the command line's order, 255 for the
// background.
tavik_test::sprite_pixels mapped_pixels(const picture& indexed, int32_t background,
                                        const std::array<int32_t, 16>& colors, int nb_listed) {
  tavik_test::sprite_pixels sprite{indexed.width, indexed.height, {}};
  for (uint8_t index : indexed.data) {
    int32_t color = palette_color(indexed, index);
    uint8_t number = 255;
    for (int position = 0; position < nb_listed && color != background; ++position) {
      if (colors[position] == color) {
        number = static_cast<uint8_t>(position);
        break;
      }
    }
    sprite.pixels.push_back(number);
  }
  return sprite;
}

// Packs the one loaded routine into a bank file and runs it from there at a place on the
// screen chosen by the input's size; any fault the simulator finds is a finding.
void prove_drawing(const std::filesystem::path& folder, const picture& indexed, int32_t background,
                   const std::array<int32_t, 16>& colors, int nb_listed,
                   const std::string& code_path, size_t seed) {
  // Only a sprite that fits on the 320 × 200 screen can be drawn there.
  if (indexed.width > 320 || indexed.height > 200) return;
  const bank_outcome packing = build_banks((folder / "x").string(), "Fz");
  if (!packing) std::abort();
  const int nb_bank = packing->nb_bank;
  int32_t position = 1;
  sprite_code* packed = nullptr;
  store(STORE_GET_SPRITE_CODE, &position, &packed);
  if (packed == nullptr || packed->bank_number < 0) std::abort();
  std::vector<std::vector<uint8_t>> banks;
  for (int number = 0; number < nb_bank; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "Fz%02d.bin", number);
    banks.push_back(read_all(folder / name));
  }
  tavik_test::sprite_pixels sprite = mapped_pixels(indexed, background, colors, nb_listed);
  std::ifstream in(code_path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  tavik_test::routine_under_test routine{"hero_012",
                                         &sprite,
                                         packed->bank_number,
                                         packed->relative_number,
                                         tavik_test::read_code_file(text),
                                         {}};
  int last_column = 160 - (sprite.width + 1) / 2;
  int last_line = 200 - sprite.height;
  int column = static_cast<int>(seed % static_cast<size_t>(last_column + 1));
  int line = static_cast<int>(seed / 7 % static_cast<size_t>(last_line + 1));
  std::vector<std::string> faults =
      tavik_test::check_routine(banks, routine, column, line, static_cast<uint32_t>(seed));
  if (faults.empty()) return;
  for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
  std::abort();
}

}  // namespace

// The largest picture taken through the compiler: all of them when inputs are replayed,
// two screens' worth while fuzzing.
static size_t pixel_limit = GIF_MAX_PIXELS;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pixel_limit = 320 * 400;
  // The commands' progress and error lines would only slow the fuzzer down.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& folder = scratch_folder();
  empty_folder(folder);
  std::vector<uint8_t> input(data, data + size);
  const std::string sprite_path = (folder / "hero_012.gif").string();
  const std::string code_path = (folder / "hero_012.txt").string();
  {
    std::ofstream out(sprite_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(size));
  }

  // The background is the top-left pixel's colour, the listed colours the picture's others
  // in palette order (at most 16: a picture of more colours fails in the colour mapping).
  int32_t background = 0;
  int nb_listed = 0;
  std::array<int32_t, 16> colors;
  colors.fill(-1);
  std::unique_ptr<picture> indexed;
  outcome<gif_picture> image = load_gif_bytes(data, size, pixel_limit);
  // A picture of millions of pixels costs seconds under the sanitizers; the reader's own
  // target fuzzes those, here they are only replayed.
  if (!image && pixel_limit != GIF_MAX_PIXELS) return 0;
  if (image) {
    if (outcome<picture> converted = rgb_to_picture(*image)) {
      indexed = std::make_unique<picture>(std::move(*converted));
    }
    check_picture(*image, indexed.get());
    if (indexed) {
      background = palette_color(*indexed, indexed->data[0]);
      for (int slot = 0; slot < indexed->nb_color && nb_listed < 16; ++slot) {
        if (palette_color(*indexed, slot) != background)
          colors[nb_listed++] = palette_color(*indexed, slot);
      }
    }
  }
  int verbose = size > 0 && (data[size - 1] & 1);

  store(STORE_INIT);
  int result = code_sprite_file(sprite_path, background, nb_listed, colors, verbose);
  if (read_all(sprite_path) != input) std::abort();
  bool written = std::filesystem::exists(code_path);
  if (result != 0 && written) std::abort();
  if (result == 0) {
    if (!written) std::abort();
    // What CODE writes, BANK must read back, unless the routine outgrows a bank's 64 KB.
    if (!load_sprite_code(code_path)) {
      if (code_size() <= 65536) std::abort();
      store(STORE_FREE);
      return 0;
    }
    int32_t nb_sprite_code = 0;
    store(STORE_GET_NB_SPRITE_CODE, &nb_sprite_code);
    if (nb_sprite_code != 1) std::abort();
    int32_t position = 1;
    sprite_code* loaded = nullptr;
    store(STORE_GET_SPRITE_CODE, &position, &loaded);
    if (loaded == nullptr || loaded->sprite_index != 12 || loaded->code_size <= 0) std::abort();
    if (indexed) prove_drawing(folder, *indexed, background, colors, nb_listed, code_path, size);
  }
  store(STORE_FREE);
  return 0;
}
