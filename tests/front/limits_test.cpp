// Every command through the built program at the edges of what it takes: a tiny
// file announcing a huge picture, pictures of 256 colours and batches of 257,
// paths of 4,000 characters and names that hold blanks, quotes, "%" and bytes
// above 127. Each is done or refused with a message; nothing crashes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "support/command_sprite.h"
#include "support/fault_folders.h"
#include "support/sprite_grid.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace command_sprite;
using tavik_test::color_parameter;
using tavik_test::folder_contents;
using tavik_test::GRID_BACKGROUND;
using tavik_test::grid_color;
using tavik_test::read_bytes;
using tavik_test::run_tavik;
using tavik_test::write_bytes;
using tavik_test::write_grid_gif;

// GIF89a header and screen of 65535 × 65535 pixels, a two-colour table, an image of the same
// size and the start of its data: 30 bytes in all.
std::vector<uint8_t> huge_announcement() {
  // Twenty bytes: the signature, width and height as low byte then high byte, 0x80 for a global
  // table of two colours, background index and aspect ratio, black and white, and the comma that
  // opens an image.
  std::vector<uint8_t> bytes = {'G',  'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF,
                                0x80, 0,   0,   0,   0,   0,   255,  255,  255,  ','};
  // The last ten bytes: left and top at 0, the size again, no local table, and a minimum code size
  // of 2. No data block follows. The announced 65535 × 65535 is 4,294,836,225 pixels, more than a
  // signed 32-bit integer holds.
  for (uint8_t byte : {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2}) bytes.push_back(byte);
  return bytes;
}

// Expects status 0 even when the line is an error message, since the program reports a refused
// file in its output and not through its exit status. The line may stand anywhere in the output.
void expect_line(const tavik_test::run_result& run, const std::string& line,
                 const std::string& what) {
  EXPECT_EQ(run.status, 0) << what << "\n" << run.out;
  EXPECT_NE(run.out.find(line), std::string::npos) << what << ": no line " << line << "in\n"
                                                   << run.out;
}

TEST(Limits, A30ByteFileAnnouncing65535By65535PixelsIsRefusedByEveryReader) {
  tavik_test::temp_dir folder;
  ASSERT_EQ(huge_announcement().size(), 30u);
  write_bytes(folder.path() / "huge_001.gif", huge_announcement());
  // A second copy for the commands that work on a whole batch.
  write_bytes(folder.path() / "huge_002.gif", huge_announcement());
  auto before = folder_contents(folder.path());
  const std::string cannot_load = "  Error : Can't load GIF file 'huge_001.gif'.\n";
  struct refusal {
    std::vector<std::string> args;
    std::string line;
  };
  // The two batch commands are checked for the message about huge_002.gif, so they must go on to
  // the second file after failing on the first.
  for (const refusal& each : {
           refusal{{"EXTRACT", "huge_001.gif", BACKGROUND, FRAME}, cannot_load},
           refusal{{"MIRROR", "huge_001.gif", BACKGROUND}, cannot_load},
           refusal{{"FLIP", "huge_001.gif", BACKGROUND}, cannot_load},
           refusal{{"ODD", "huge_001.gif", BACKGROUND}, cannot_load},
           refusal{{"CODE", "huge_001.gif", BACKGROUND, FRAME}, cannot_load},
           refusal{{"UNIQUE", "huge_*.gif"}, "  Error : Can't load file 'huge_002.gif'.\n"},
           refusal{{"WALLPAPER", "huge_*.gif", BACKGROUND, FRAME},
                   "  Error : Can't load file 'huge_002.gif'.\n"},
       }) {
    expect_line(run_tavik(each.args, folder.path()), each.line, each.args[0]);
    // Compared after each command, so a refused picture must leave behind neither an empty nor a
    // partial output file.
    EXPECT_EQ(folder_contents(folder.path()), before) << each.args[0];
  }
}

// A picture of `nb_color` distinct colours: the background around a block of one pixel of
// each other colour, and a frame of the frame colour around one pixel of colour `last`.
picture many_colors(int nb_color, int first = 0) {
  // Needs nb_color between 2 and 256: slots 0 and 1 are fixed, and pixels hold a slot number in
  // one byte. `first` shifts the generated colours so that two pictures can have different ones.
  picture image;
  image.width = 40;
  image.height = 24;
  image.nb_color = nb_color;
  auto set = [&](int slot, int32_t color) {
    image.red[slot] = color >> 16 & 0xFF;
    image.green[slot] = color >> 8 & 0xFF;
    image.blue[slot] = color & 0xFF;
  };
  set(0, GRID_BACKGROUND);
  set(1, grid_color(1));
  // Slot 2 with `first` 0 gives 0x020406 + 0x400000 = 0x420406, the colour named in the CODE
  // message below. The blue part grows by 3 modulo 256, an odd step, so up to 256 slots in a row
  // cannot repeat a colour. Carry above 24 bits is masked off in set().
  for (int slot = 2; slot < nb_color; ++slot) set(slot, 0x010203 * (slot + first) + 0x400000);
  // Fills the picture with slot 0, the background; the block and the frame are drawn over it.
  image.data.assign(40 * 24, 0);
  for (int slot = 2; slot < nb_color; ++slot) {
    int at = slot - 2;
    // Rows of 16 pixels, starting two pixels in from the left and top edges. Slot 255 has `at`
    // 253, so it lands in row 15, column 13 of the block, at x 15, y 17. The full block ends at x
    // 17, well clear of the frame at x 30.
    image.data[(2 + at / 16) * 40 + 2 + at % 16] = static_cast<uint8_t>(slot);
  }
  // A 3 × 3 frame at (30, 2) around one pixel of the last colour.
  for (int y = 2; y < 5; ++y) {
    for (int x = 30; x < 33; ++x) image.data[y * 40 + x] = 1;
  }
  // Replaces the centre of the 3 × 3 square, leaving a ring one pixel thick. The same slot is also
  // in the block, so the frame adds no colour beyond slot 1.
  image.data[3 * 40 + 31] = static_cast<uint8_t>(nb_color - 1);
  return image;
}

void write_picture(const fs::path& path, const picture& image) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
  // without the file.
  ASSERT_TRUE(save_gif(path.string(), image)) << path;
}

int colors_of(const fs::path& path) {
  // Either failure, loading or converting to a palette, gives -1. No expected count is negative,
  // so a missing or damaged output fails the caller's comparison without a separate check.
  outcome<gif_picture> image = load_gif(path.string());
  if (!image) return -1;
  outcome<picture> indexed = rgb_to_picture(*image);
  return indexed ? indexed->nb_color : -1;
}

TEST(Limits, PicturesOf256ColoursAreProcessed) {
  tavik_test::temp_dir folder;
  write_picture(folder.path() / "full_001.gif", many_colors(256));
  // Checks the input first: if saving or loading merged colours, the later counts would prove
  // nothing about the commands.
  ASSERT_EQ(colors_of(folder.path() / "full_001.gif"), 256);

  auto extract = run_tavik({"EXTRACT", "full_001.gif", BACKGROUND, FRAME}, folder.path());
  EXPECT_EQ(extract.out.find("Error"), std::string::npos) << extract.out;
  // The free block of 254 colours, with the background around it.
  EXPECT_EQ(colors_of(folder.path() / "full_001_spr_001.gif"), 255) << extract.out;

  for (const char* command : {"MIRROR", "FLIP", "ODD"}) {
    auto run = run_tavik({command, "full_001.gif", BACKGROUND}, folder.path());
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << command << "\n" << run.out;
  }
  // Mirroring, flipping and the odd variant must keep the whole palette, with no room left for
  // even one extra colour.
  for (const char* variant : {"full_001m.gif", "full_001f.gif", "full_001o.gif"}) {
    EXPECT_EQ(colors_of(folder.path() / variant), 256) << variant;
  }

  // 254 sprite colours with the background and the frame make a sheet of 256 colours.
  tavik_test::temp_dir batch;
  write_picture(batch.path() / "full_001.gif", many_colors(256));
  auto wall = run_tavik({"WALLPAPER", "full_*.gif", BACKGROUND, FRAME}, batch.path());
  EXPECT_EQ(wall.out.find("Error"), std::string::npos) << wall.out;
  EXPECT_EQ(colors_of(batch.path() / "full_001_Wall.gif"), 256) << wall.out;

  // Identical to full_001.gif. The pattern now matches full_001_Wall.gif as well, and the exact
  // output below requires that the sheet is not reported as a duplicate.
  write_picture(batch.path() / "full_002.gif", many_colors(256));
  auto unique = run_tavik({"UNIQUE", "full_*.gif"}, batch.path());
  EXPECT_EQ(unique.out, "Tavik v1.0\n  - Delete duplicated file 'full_002.gif'.\n");

  // CODE draws 16 colours at most: the first colour it does not list stops it.
  auto code = run_tavik({"CODE", "full_001.gif", BACKGROUND, FRAME}, batch.path());
  // 420406 is slot 2, the first colour of the block. The command lists only the background and the
  // frame colour.
  expect_line(code, "  Error : Picture color 420406 is unknown.\n", "CODE");
  EXPECT_FALSE(fs::exists(batch.path() / "full_001.txt"));
}

TEST(Limits, A257thColourIsRefusedWithAMessage) {
  tavik_test::temp_dir folder;
  write_picture(folder.path() / "full_001.gif", many_colors(256));
  auto before = folder_contents(folder.path());
  // A frame colour the sheet lacks would be its 257th.
  auto extract = run_tavik({"EXTRACT", "full_001.gif", BACKGROUND, "FEDCBA"}, folder.path());
  // The palette is already full and FEDCBA is not in it, so there is no slot left to give to the
  // frame colour.
  expect_line(extract, "  Error : Can't add frame color FEDCBA to a palette of 256 colors.\n",
              "EXTRACT");
  EXPECT_EQ(folder_contents(folder.path()), before);

  // Two sprites whose colours together make 257 with the background and the frame.
  write_picture(folder.path() / "full_002.gif", many_colors(4, 300));
  // With `first` 300, slots 2 and 3 use the multipliers 302 and 303 and become 705F8A and 71618D.
  // full_001.gif has neither, and it already fills 256 colours together with the background and
  // the frame, so the common sheet cannot fit one palette.
  auto wall = run_tavik({"WALLPAPER", "full_*.gif", BACKGROUND, FRAME}, folder.path());
  expect_line(wall, "  - Error : Can't convert Wall picture to 256 colors.\n", "WALLPAPER");
  // The refusal comes without leaving a sheet under the output name.
  EXPECT_FALSE(fs::exists(folder.path() / "full_001_Wall.gif"));
}

// Each command on one file at `path`, relative to `folder`; what each writes is checked by
// the caller.
std::vector<tavik_test::run_result> every_command(const fs::path& folder, const std::string& path,
                                                  const std::string& batch) {
  // Results are kept in the order of the commands, so runs[0] is EXTRACT. The commands run one
  // after another in the same folder, so a batch pattern given to WALLPAPER can also match
  // pictures written by the four before it.
  std::vector<tavik_test::run_result> runs;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"EXTRACT", path, BACKGROUND, FRAME},
           {"MIRROR", path, BACKGROUND},
           {"FLIP", path, BACKGROUND},
           {"ODD", path, BACKGROUND},
           {"WALLPAPER", batch, BACKGROUND, FRAME},
           {"CODE", "-V", path, BACKGROUND, color_parameter(grid_color(1)),
            color_parameter(grid_color(2))},
       }) {
    runs.push_back(run_tavik(args, folder));
    EXPECT_EQ(runs.back().status, 0) << args[0] << "\n" << runs.back().out;
    // The output repeats the file name, so a path that itself contains "Error" would fail this
    // check.
    EXPECT_EQ(runs.back().out.find("Error"), std::string::npos) << args[0] << "\n"
                                                                << runs.back().out;
  }
  return runs;
}

TEST(Limits, APathOf4000CharactersIsProcessedByEveryCommand) {
  tavik_test::temp_dir folder;
  // Each round adds a folder name of 199 letters and a slash, 200 characters. Nineteen rounds
  // reach 3,800, and each single name stays below the usual limit of 255.
  std::string path;
  while (path.size() < 3800) path += std::string(199, 'd') + "/";
  fs::create_directories(folder.path() / path);
  // Fills up to the exact length: 4000 - 3800 - 8 = 192 letters, then the 8 characters of
  // "_001.gif".
  std::string name = std::string(4000 - path.size() - 8, 'n') + "_001.gif";
  path += name;
  ASSERT_EQ(path.size(), 4000u);
  ASSERT_TRUE(write_grid_gif((folder.path() / path).string(), SPRITE_ROWS));
  // Drops ".gif"; the commands add their own endings to this stem. The outputs are therefore
  // longer than the input path: with "_spr_000.gif" it is 3,996 + 12 = 4,008 characters.
  std::string stem = path.substr(0, path.size() - 4);
  // Also drops "001" and keeps the underscore, so the pattern matches the input and the pictures
  // made from it.
  std::string batch = stem.substr(0, stem.size() - 3) + "*.gif";
  every_command(folder.path(), path, batch);
  for (const char* written :
       {"_spr_000.gif", "_frame.gif", "m.gif", "f.gif", "o.gif", ".txt", "_B_rb.gif"}) {
    EXPECT_TRUE(fs::exists(folder.path() / (stem + written))) << written;
  }
  // Here the sheet's name is the stem without its last four characters, "_001", unlike the other
  // outputs.
  EXPECT_TRUE(fs::exists(folder.path() / (stem.substr(0, stem.size() - 4) + "_Wall.gif")));
  // The sprite is the same upside down: UNIQUE deletes its flipped copy.
  auto unique = run_tavik({"UNIQUE", batch}, folder.path());
  // Searched for and not compared whole, because the batch also holds the other pictures written
  // by every_command, which may bring further lines.
  EXPECT_NE(unique.out.find("  - Delete duplicated file '" + stem + "f.gif'.\n"), std::string::npos)
      << unique.out;

  // Works on the text file that CODE wrote in every_command, so it has to come after that call and
  // before RENAME moves the file away.
  auto bank = run_tavik({"BANK", stem + ".txt", "Obj"}, folder.path());
  EXPECT_EQ(bank.out.find("Error"), std::string::npos) << bank.out;
  // Keeps the final slash, so a name can be appended directly. The bank files are expected beside
  // the code file, not in the folder the program runs in.
  std::string bank_folder = path.substr(0, path.size() - name.size());
  EXPECT_TRUE(fs::exists(folder.path() / (bank_folder + "Obj00.bin")));
  EXPECT_TRUE(fs::exists(folder.path() / (bank_folder + "ObjSrc.txt")));

  auto rename = run_tavik({"RENAME", stem + ".txt", "ship"}, folder.path());
  EXPECT_EQ(rename.out, "Tavik v1.0\n");
  // The new name replaces the whole old one, number included: counting starts at 000, and the
  // folder and the "txt" extension are kept.
  EXPECT_TRUE(fs::exists(folder.path() / (bank_folder + "ship_000.txt")));
}

TEST(Limits, AnOutputNameLongerThanTheSystemTakesIsRefusedWithAMessage) {
  tavik_test::temp_dir folder;
  // 255 characters, the most a name may have: every name made from it is longer.
  std::string name = std::string(247, 'n') + "_001.gif";
  ASSERT_TRUE(write_grid_gif(folder.file(name), SPRITE_ROWS));
  // 251 characters are left. Even the shortest refused name, the stem with "m.gif", has 256, one
  // too many.
  std::string stem = name.substr(0, name.size() - 4);
  struct refusal {
    std::vector<std::string> args;
    std::string line;
    // False for CODE alone: its text file, the stem with ".txt", has exactly 255 characters and
    // still fits, while "_B_rb.gif" makes 260.
    bool writes_nothing = true;
  };
  for (const refusal& each : {
           refusal{{"EXTRACT", name, BACKGROUND, FRAME},
                   "  Error : Can't create sprite picture '" + stem + "_spr_000.gif'.\n"},
           refusal{{"MIRROR", name, BACKGROUND},
                   "  Error : Can't create mirror picture '" + stem + "m.gif'.\n"},
           refusal{{"WALLPAPER", name, BACKGROUND, FRAME},
                   "  - Error : Can't create Wall picture '" + stem + "_Wall.gif'.\n"},
           refusal{{"CODE", "-V", name, BACKGROUND, FRAME, color_parameter(grid_color(2))},
                   "  - Error : Can't create Sprite BYTE rb file '" + stem + "_B_rb.gif'.\n",
                   false},
           refusal{{"RENAME", name, std::string(250, 's')},
                   "  Error : Impossible to rename file '" + name + "' as '" +
                       std::string(250, 's') + "_000.gif'"},
       }) {
    // Taken anew for each command, because CODE may add its text file to the folder and a single
    // earlier snapshot would then no longer match.
    auto before = folder_contents(folder.path());
    expect_line(run_tavik(each.args, folder.path()), each.line, each.args[0]);
    if (each.writes_nothing) {
      EXPECT_EQ(folder_contents(folder.path()), before) << each.args[0];
    }
  }
}

TEST(Limits, NamesWithBlanksQuotesPercentSignsAndHighBytesAreTakenAsTheyAre) {
  tavik_test::temp_dir folder;
  // Mixes a UTF-8 letter, both kinds of quote, blanks, printf-like sequences and a lone 0xFF byte
  // that is not valid UTF-8. The underscore ends the \xFF escape, since it is no hexadecimal
  // digit, and "_001" supplies the sprite number.
  const std::string stem = "h\xC3\xA9ros 'x' \"y\" 100%s%n%d \xFF_001";
  ASSERT_TRUE(write_grid_gif(folder.file(stem + ".gif"), SPRITE_ROWS));
  auto runs =
      every_command(folder.path(), stem + ".gif", stem.substr(0, stem.size() - 3) + "*.gif");
  // runs[0] is the EXTRACT run. The name must come back byte for byte, with the percent sequences
  // not expanded.
  EXPECT_NE(runs[0].out.find("  - Processing file : '" + stem + ".gif'\n"), std::string::npos)
      << runs[0].out;
  for (const char* written : {"_spr_000.gif", "_frame.gif", "m.gif", "f.gif", "o.gif", ".txt",
                              "_B_rb.gif", "_B_ropyb.gif"}) {
    EXPECT_TRUE(fs::exists(folder.path() / (stem + written))) << written;
  }
  auto bank = run_tavik({"BANK", stem + ".txt", "O%sbj"}, folder.path());
  // The only sprite is number 1, drawn as Draw number 0.
  EXPECT_EQ(bank.out, "Tavik v1.0\n  - Loading source file : '" + stem +
                          ".txt'\n  Warning : No code file has the sprite number 0: from Draw "
                          "number 0 on, the Draw numbers are not the numbers in the file names.\n");
  // The object name is used literally in the file name too, with "%s" left in place.
  EXPECT_TRUE(fs::exists(folder.path() / "O%sbj00.bin"));
  // The new name ends in a lone byte above 127. Blanks and quotes need no escaping, since each
  // list element is one whole argument.
  auto rename = run_tavik({"RENAME", stem + ".txt", "new %s 'n' \xE9"}, folder.path());
  EXPECT_EQ(rename.out, "Tavik v1.0\n");
  EXPECT_TRUE(fs::exists(folder.path() / "new %s 'n' \xE9_000.txt"));
}

}  // namespace
