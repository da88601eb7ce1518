// PNG sheets and sprites in the sheet commands, run through the built program: the
// same pixels as a GIF give the same files byte for byte, transparency takes the
// background, a partly transparent pixel is refused, and a sprite that fills its
// rectangle keeps its background.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "sheet_fixtures.h"
#include "support/png_fixtures.h"
#include "support/test_support.h"

using namespace sheet_test;

namespace {

namespace fs = std::filesystem;
using png_fixtures::png_parts;
using tavik_test::read_bytes;
using tavik_test::run_tavik;
using tavik_test::temp_dir;

const sketch FRAMED_SHEET{
    "..............",  //
    ".#####........",  //
    ".#ab.#...ccc..",  //
    ".#ba.#...c.c..",  //
    ".#####...ccc..",  //
    "..........w...",  //
};

// The sketch as an RGBA PNG: background pixels transparent, with a colour of their own that
// no command may use, every other pixel opaque; `alpha` overrides the alpha of one pixel.
png_fixtures::bytes rgba_png(const sketch& rows, int alpha_at = -1, uint16_t alpha = 255) {
  const picture image = sketch_picture(rows);
  png_parts parts;
  parts.width = uint32_t(image.width);
  parts.height = uint32_t(image.height);
  parts.type = png_fixtures::truecolor_alpha;
  for (size_t at = 0; at < image.data.size(); ++at) {
    const uint8_t index = image.data[at];
    const bool clear = index == 0;
    parts.samples.insert(parts.samples.end(), {uint16_t(clear ? 7 : image.red[index]),
                                               uint16_t(clear ? 8 : image.green[index]),
                                               uint16_t(clear ? 9 : image.blue[index]),
                                               uint16_t(int(at) == alpha_at ? alpha
                                                        : clear             ? 0
                                                                            : 255)});
  }
  return png_fixtures::encode_png(parts);
}

// The sketch as an indexed PNG whose tRNS makes the background entry transparent.
png_fixtures::bytes palette_png(const sketch& rows) {
  const picture image = sketch_picture(rows);
  png_parts parts;
  parts.width = uint32_t(image.width);
  parts.height = uint32_t(image.height);
  parts.type = png_fixtures::indexed;
  for (int entry = 0; entry < image.nb_color; ++entry) {
    parts.palette.push_back({uint8_t(entry == 0 ? 1 : image.red[entry]),
                             uint8_t(entry == 0 ? 2 : image.green[entry]),
                             uint8_t(entry == 0 ? 3 : image.blue[entry])});
  }
  parts.palette_alpha = {0};
  for (uint8_t index : image.data) parts.samples.push_back(index);
  return png_fixtures::encode_png(parts);
}

std::vector<std::string> with_colours(std::vector<std::string> words) {
  words.push_back("102030");
  words.push_back("FF00FF");
  return words;
}

// Every file that the commands wrote in `folder` besides the input, with its bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> outputs(const fs::path& folder,
                                                                  const std::string& input) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const std::string& name : file_names(folder.string())) {
    if (name != input) files.emplace_back(name, read_bytes(folder / name));
  }
  return files;
}

TEST(PngInput, GivesTheFilesOfAGifOfTheSamePixels) {
  temp_dir gif_dir, rgba_dir, palette_dir;
  ASSERT_TRUE(write_sketch(gif_dir.file("sheet.gif"), FRAMED_SHEET));
  tavik_test::write_bytes(rgba_dir.path() / "sheet.png", rgba_png(FRAMED_SHEET));
  tavik_test::write_bytes(palette_dir.path() / "sheet.png", palette_png(FRAMED_SHEET));
  const auto run_chain = [](const fs::path& folder, const std::string& sheet) {
    const std::string gifs = "sheet_spr_*.gif";
    std::string out = run_tavik(with_colours({"EXTRACT", sheet}), folder).out;
    out += run_tavik({"MIRROR", gifs, "102030"}, folder).out;
    out += run_tavik({"FLIP", sheet, "102030"}, folder).out;
    out += run_tavik({"ODD", sheet, "102030"}, folder).out;
    out += run_tavik(with_colours({"WALLPAPER", sheet}), folder).out;
    return out;
  };
  const std::string gif_out = run_chain(gif_dir.path(), "sheet.gif");
  EXPECT_EQ(gif_out.find("Error"), std::string::npos) << gif_out;
  const auto expected = outputs(gif_dir.path(), "sheet.gif");
  std::vector<std::string> names;
  for (const auto& file : expected) names.push_back(file.first);
  ASSERT_EQ(names,
            (std::vector<std::string>{"sheet_Wall.gif", "sheet_frame.gif", "sheet_spr_000.gif",
                                      "sheet_spr_000m.gif", "sheet_spr_001.gif",
                                      "sheet_spr_001m.gif", "sheetf.gif", "sheeto.gif"}));
  for (const temp_dir* dir : {&rgba_dir, &palette_dir}) {
    const std::string png_out = run_chain(dir->path(), "sheet.png");
    EXPECT_EQ(png_out, std::regex_replace(gif_out, std::regex("sheet\\.gif"), "sheet.png"));
    EXPECT_EQ(outputs(dir->path(), "sheet.png"), expected);
  }
}

TEST(PngInput, APartlyTransparentPixelIsRefusedWithItsPlace) {
  temp_dir dir;
  // Pixel 17 is (3, 1) of the 14-pixel-wide sheet.
  tavik_test::write_bytes(dir.path() / "sheet.png", rgba_png(FRAMED_SHEET, 17, 128));
  const auto extract = run_tavik(with_colours({"EXTRACT", "sheet.png"}), dir.path());
  EXPECT_EQ(extract.out,
            "Tavik v1.0\n  - Processing file : 'sheet.png'\n"
            "  Error : Can't load PNG file 'sheet.png': pixel (3, 1) is partly "
            "transparent.\n");
  EXPECT_EQ(file_names(dir.path().string()), std::vector<std::string>{"sheet.png"});
  tavik_test::write_bytes(dir.path() / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  const auto mirror = run_tavik({"MIRROR", "broken.png", "102030"}, dir.path());
  EXPECT_NE(mirror.out.find("  Error : Can't load PNG file 'broken.png'.\n"), std::string::npos)
      << mirror.out;
}

TEST(PngInput, UniqueTellsATransparentPixelFromAnyColour) {
  temp_dir dir;
  // The same sprite twice, and once with an opaque pixel of the colour that the transparent
  // pixels are read as where there is no background colour.
  const sketch sprite{"a.", ".b"};
  tavik_test::write_bytes(dir.path() / "s_0.png", rgba_png(sprite));
  tavik_test::write_bytes(dir.path() / "s_1.png", rgba_png(sprite));
  png_parts black;
  black.width = black.height = 2;
  black.type = png_fixtures::truecolor_alpha;
  black.samples = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 255};
  tavik_test::write_bytes(dir.path() / "s_2.png", png_fixtures::encode_png(black));
  const auto result = run_tavik({"UNIQUE", "*.png"}, dir.path());
  EXPECT_EQ(result.out, "Tavik v1.0\n  - Delete duplicated file 's_1.png'.\n");
  EXPECT_EQ(file_names(dir.path().string()), (std::vector<std::string>{"s_0.png", "s_2.png"}));
}

TEST(VariantsOfAFullTile, FindTheBackgroundInTheFilesColourTable) {
  temp_dir dir;
  // A tile without a background pixel, cut by EXTRACT from its frame: the sprite file's table
  // holds the sheet's background, so its variants can fill what they add with it.
  ASSERT_TRUE(write_sketch(dir.file("tiles.gif"), {
                                                      "........",
                                                      ".######.",
                                                      ".#abab#.",
                                                      ".#bbba#.",
                                                      ".######.",
                                                  }));
  ASSERT_EQ(run_tavik(with_colours({"EXTRACT", "tiles.gif"}), dir.path()).status, 0);
  for (const char* command : {"MIRROR", "FLIP", "ODD"}) {
    const auto result = run_tavik({command, "tiles_spr_000.gif", "102030"}, dir.path());
    EXPECT_EQ(result.out.find("Error"), std::string::npos) << command << ": " << result.out;
  }
  EXPECT_EQ(read_sketch(dir.file("tiles_spr_000m.gif")), (sketch{"baba", "abbb"}));
  EXPECT_EQ(read_sketch(dir.file("tiles_spr_000f.gif")), (sketch{"bbba", "abab"}));
  EXPECT_EQ(read_sketch(dir.file("tiles_spr_000o.gif")), (sketch{".abab...", ".bbba..."}));
  // A colour that the file does not hold at all is still refused.
  const auto wrong = run_tavik({"MIRROR", "tiles_spr_000.gif", "123456"}, dir.path());
  EXPECT_NE(wrong.out.find("  Error : Can't find background color 123456 in palette.\n"),
            std::string::npos)
      << wrong.out;
}

}  // namespace
