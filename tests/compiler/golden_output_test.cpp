// The outputs of CODE -V and BANK on a set of seeded sprites of many shapes and
// widths, held to fingerprints: any change of a single byte of a code file, a
// class picture, a bank file, the dispatch source or a message fails here.
// A routine that draws right but slower still changes its code file, which the
// draw proofs cannot see.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/hash.h"
#include "support/sprite_grid.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavik_test::sprite_pixels;

constexpr uint8_t BG = 255;

std::string hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Numbers from a fixed generator, taken raw: the library's distributions may differ between
// implementations, the engine's sequence may not.
class seeded {
 public:
  explicit seeded(uint32_t seed) : engine_(seed) {}
  int below(int bound) { return static_cast<int>(engine_() % static_cast<uint32_t>(bound)); }

 private:
  std::mt19937 engine_;
};

sprite_pixels blank(int width, int height) {
  return {width, height, std::vector<uint8_t>(size_t(width) * size_t(height), BG)};
}

void set(sprite_pixels& sprite, int x, int y, uint8_t value) {
  if (x >= 0 && y >= 0 && x < sprite.width && y < sprite.height)
    sprite.pixels[size_t(y) * size_t(sprite.width) + size_t(x)] = value;
}

// Every pixel any of `nb_color` colours, or background one time in `holes`.
sprite_pixels noise(int width, int height, int nb_color, int holes, uint32_t seed) {
  seeded random(seed);
  sprite_pixels sprite = blank(width, height);
  for (uint8_t& pixel : sprite.pixels)
    pixel = holes && random.below(holes) == 0 ? BG : static_cast<uint8_t>(random.below(nb_color));
  return sprite;
}

// Filled ellipses with an outline of colour 0 and a few rectangles: a picture as drawn,
// with long runs of one colour, ragged edges and holes.
sprite_pixels drawn(int width, int height, int nb_shape, uint32_t seed) {
  seeded random(seed);
  sprite_pixels sprite = blank(width, height);
  for (int shape = 0; shape < nb_shape; ++shape) {
    const int cx = random.below(width), cy = random.below(height);
    const int rx = 1 + random.below(width / 3 + 1), ry = 1 + random.below(height / 3 + 1);
    const uint8_t fill = static_cast<uint8_t>(1 + random.below(15));
    const bool box = random.below(4) == 0;
    for (int y = cy - ry; y <= cy + ry; ++y) {
      for (int x = cx - rx; x <= cx + rx; ++x) {
        const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
        const double d = box ? std::max(std::abs(dx), std::abs(dy)) : dx * dx + dy * dy;
        if (d <= 1.0) set(sprite, x, y, d > 0.8 ? 0 : fill);
      }
    }
  }
  return sprite;
}

sprite_pixels hollow(int width, int height, uint8_t color) {
  sprite_pixels sprite = blank(width, height);
  for (int x = 0; x < width; ++x) set(sprite, x, 0, color), set(sprite, x, height - 1, color);
  for (int y = 0; y < height; ++y) set(sprite, 0, y, color), set(sprite, width - 1, y, color);
  return sprite;
}

sprite_pixels stripes(int width, int height) {
  sprite_pixels sprite = blank(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      set(sprite, x, y, static_cast<uint8_t>(x / 3 % 4 == 3 ? BG : x / 3 % 3));
  return sprite;
}

struct golden_sprite {
  const char* name;
  sprite_pixels pixels;
};

std::vector<golden_sprite> golden_sprites() {
  return {
      {"one pixel", noise(1, 1, 16, 0, 1)},       {"noise 7x5", noise(7, 5, 16, 4, 2)},
      {"coin 16x16", drawn(16, 16, 2, 3)},        {"ragged 33x21", drawn(33, 21, 6, 4)},
      {"hollow 48x32", hollow(48, 32, 5)},        {"solid 64x8", noise(64, 8, 2, 0, 5)},
      {"noise 192x40", noise(192, 40, 16, 3, 6)}, {"drawn 193x50", drawn(193, 50, 12, 7)},
      {"stripes 100x100", stripes(100, 100)},     {"tall 2x200", noise(2, 200, 3, 2, 8)},
      {"noise 320x12", noise(320, 12, 16, 0, 9)}, {"drawn 320x200", drawn(320, 200, 40, 10)},
  };
}

// The fingerprint of every file the chain wrote and of both commands' messages, by name.
using fingerprints = std::map<std::string, std::string>;

// What the chain wrote and printed, kept for the fingerprints and, on a failure, for a diff.
struct chain_outputs {
  fingerprints prints;
  std::string code_messages;
  std::string bank_messages;
};

chain_outputs run_chain(const fs::path& folder) {
  const std::vector<golden_sprite> sprites = golden_sprites();
  for (size_t n = 0; n < sprites.size(); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "gold_%03zu.gif", n);
    EXPECT_TRUE(tavik_test::write_pixels_gif((folder / name).string(), sprites[n].pixels))
        << sprites[n].name;
  }
  std::vector<std::string> code_args{"CODE", "-V", "gold_*.gif"};
  for (const std::string& color : tavik_test::grid_color_parameters()) code_args.push_back(color);
  const auto code = tavik_test::run_tavik(code_args, folder);
  const auto bank = tavik_test::run_tavik({"BANK", "gold_*.txt", "Gold"}, folder);

  chain_outputs result{{}, code.out, bank.out};
  fingerprints& prints = result.prints;
  // FNV-1a: a fingerprint, not a defence against anyone.
  prints["CODE messages"] = hex(fnv1a_hash(code.out));
  prints["BANK messages"] = hex(fnv1a_hash(bank.out));
  for (const auto& entry : fs::directory_iterator(folder))
    prints[entry.path().filename().string()] =
        hex(fnv1a_hash(tavik_test::read_bytes(entry.path())));
  return result;
}

TEST(GoldenOutput, EveryFileAndMessageKeepsItsFingerprint) {
  const fingerprints expected = {
      {"BANK messages", "83c4fcb04a570c25"},     {"CODE messages", "faea8a2ee80dfe7e"},
      {"Gold00.bin", "9cc6721557d74baa"},        {"GoldSrc.txt", "d9b2ab8d73fa23a0"},
      {"gold_000.gif", "544086207e890778"},      {"gold_000.txt", "3f1fc5f947130438"},
      {"gold_000_B_rb.gif", "7663722cd22335b2"}, {"gold_000_B_ropyb.gif", "7663722cd22335b2"},
      {"gold_001.gif", "fceb1c66a93c4754"},      {"gold_001.txt", "67657d57b1329b8f"},
      {"gold_001_B_rb.gif", "399efef4296d1680"}, {"gold_001_B_ropyb.gif", "e9328f6f29ed9144"},
      {"gold_002.gif", "b8339bbaec975144"},      {"gold_002.txt", "e53f271a8b3388a7"},
      {"gold_002_B_rb.gif", "d27d218c9aa156d7"}, {"gold_002_B_ropyb.gif", "a8bd653334a8b0f9"},
      {"gold_003.gif", "c40b8cf683082f44"},      {"gold_003.txt", "8231a5d81298e35a"},
      {"gold_003_B_rb.gif", "c647b31eaa9b9713"}, {"gold_003_B_ropyb.gif", "ea832e3d7a0e1f8a"},
      {"gold_004.gif", "a9758d4808293c2a"},      {"gold_004.txt", "8c6b5ce3ea363910"},
      {"gold_004_B_rb.gif", "e5913e80aa88d8d1"}, {"gold_004_B_ropyb.gif", "e5913e80aa88d8d1"},
      {"gold_005.gif", "0f52c395449ae3d4"},      {"gold_005.txt", "8d5e83a72390b0e1"},
      {"gold_005_B_rb.gif", "3cc3bd57bde90841"}, {"gold_005_B_ropyb.gif", "3cc3bd57bde90841"},
      {"gold_006.gif", "29616ea0347fec18"},      {"gold_006.txt", "1f6d633d669f5277"},
      {"gold_006_B_rb.gif", "1a4c00166cdfdc94"}, {"gold_006_B_ropyb.gif", "6585c05e28331d0f"},
      {"gold_007.gif", "79594d0071ad7f77"},      {"gold_007.txt", "4e0fc94091bd8b88"},
      {"gold_007_B_rb.gif", "2600b174b5f2444a"}, {"gold_007_B_ropyb.gif", "2591dbf1c02fa6c7"},
      {"gold_008.gif", "b7256eb45921aab1"},      {"gold_008.txt", "15d91a7ae525971e"},
      {"gold_008_B_rb.gif", "e8496f2fc855abb3"}, {"gold_008_B_ropyb.gif", "a8d9e9f36621eafe"},
      {"gold_009.gif", "3b4f45da7e89fe27"},      {"gold_009.txt", "5a294e3586b4298d"},
      {"gold_009_B_rb.gif", "f748767105b8d80e"}, {"gold_009_B_ropyb.gif", "625136c77de13fa9"},
      {"gold_010.gif", "b33cdb4e913b3e31"},      {"gold_010.txt", "ac01343dec557a04"},
      {"gold_010_B_rb.gif", "24f2cf9c48c14e22"}, {"gold_010_B_ropyb.gif", "24f2cf9c48c14e22"},
      {"gold_011.gif", "7b6c44a48d50605c"},      {"gold_011.txt", "f962e6d94e8c3adb"},
      {"gold_011_B_rb.gif", "63d91036b98885da"}, {"gold_011_B_ropyb.gif", "4ccfecd2243e5fa9"},
  };
  tavik_test::temp_dir folder;
  const chain_outputs actual = run_chain(folder.path());
  EXPECT_EQ(actual.prints, expected);
  if (actual.prints != expected) {
    // A change of the output is accepted only after reading it: the outputs are kept for a
    // diff against those of the version before, never printed as a new table to paste.
    const fs::path kept = tavik_test::keep_outputs(
        "GoldenOutput", folder.path(),
        {{"CODE messages.txt", actual.code_messages}, {"BANK messages.txt", actual.bank_messages}});
    ADD_FAILURE() << "the outputs are in " << kept.string()
                  << "; compare them with those of the version before (diff -r)";
  }
}

}  // namespace
