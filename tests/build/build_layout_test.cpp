// Layouts the artist already has, the reading order of free sprites, the warnings of a cut
// that looks wrong, and each form's offset in its frame: the readers on their own, then the
// built program on small sheets.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>

#include "build/build_fixtures.h"
#include "build/forms.h"
#include "build/layout.h"
#include "build/layout_file.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using build_test::text_sheet;
using tavik_test::run_build;
using tavik_test::temp_dir;

// The layout runs pass '.' to the program as the background, "-b 102030", so its colour here and
// that argument must stay the same.
const std::map<char, int32_t> LEGEND = {
    {'.', 0x102030}, {'a', 0xFF0000}, {'b', 0x00FF00}, {'c', 0x0000FF}, {'w', 0xFFFFFF}};

// Three sprites of three sizes: a 4x3 ring, a 2x2 gem with a hole and a 4x3 box.
const text_sheet MIXED_SHEET{{
                                 "aaaa.bb.....",
                                 "a..a.b......",
                                 "aaaa........",
                                 "......cccc..",
                                 "......ccc...",
                                 "......cccc..",
                             },
                             LEGEND};

// The mixed sheet as a sprite editor exports it with frames as an array: the first two
// frames trimmed out of 8x5 source frames and tagged "walk", the third untrimmed.
const char* ARRAY_JSON = R"({ "frames": [
  { "filename": "hero 0.aseprite", "frame": { "x": 0, "y": 0, "w": 4, "h": 3 },
    "rotated": false, "trimmed": true, "spriteSourceSize": { "x": 2, "y": 1, "w": 4, "h": 3 },
    "sourceSize": { "w": 8, "h": 5 }, "duration": 100 },
  { "filename": "hero 1.aseprite", "frame": { "x": 5, "y": 0, "w": 2, "h": 2 },
    "rotated": false, "trimmed": true, "spriteSourceSize": { "x": 3, "y": 2, "w": 2, "h": 2 },
    "sourceSize": { "w": 8, "h": 5 }, "duration": 100 },
  { "filename": "hero 2.aseprite", "frame": { "x": 6, "y": 3, "w": 4, "h": 3 },
    "rotated": false, "trimmed": false, "spriteSourceSize": { "x": 0, "y": 0, "w": 4, "h": 3 },
    "sourceSize": { "w": 4, "h": 3 }, "duration": 100 }
 ],
 "meta": { "app": "a sprite editor", "image": "sheet.gif", "size": { "w": 12, "h": 6 },
   "frameTags": [ { "name": "walk", "from": 0, "to": 1, "direction": "forward" } ] } })";

// The same frames as a hash, in an order that is not alphabetical, the tag on the last two.
const char* HASH_JSON = R"({ "frames": {
  "zed.png": { "frame": { "x": 0, "y": 0, "w": 4, "h": 3 }, "rotated": false, "trimmed": true,
               "spriteSourceSize": { "x": 2, "y": 1, "w": 4, "h": 3 }, "sourceSize": { "w": 8, "h": 5 } },
  "gem.png": { "frame": { "x": 5, "y": 0, "w": 2, "h": 2 }, "rotated": false, "trimmed": false },
  "box.png": { "frame": { "x": 6, "y": 3, "w": 4, "h": 3 } } },
 "meta": { "frameTags": [ { "name": "shine", "from": 1, "to": 2 } ] } })";

// What one frame of a parsed layout should hold. The numbers sit in arrays so that a whole
// rectangle is compared, and printed on failure, in one go.
struct expected_frame {
  // Empty for a frame whose layout gives it neither a file name nor a tag.
  std::string name;
  // x, y, width and height on the sheet, in that order.
  std::array<int, 4> rect;
  std::array<int, 4> frame;  // offset x, y and the frame's width and height
};

// Compares a parsed layout with the expected frames in order. The default note is empty, so a
// layout that should read without remark fails if the reader leaves one.
void expect_frames(const outcome<sheet_layout>& read, const std::vector<expected_frame>& expected,
                   const std::string& note = "") {
  // A failed ASSERT returns from this helper only, so the calling test still goes on to its next
  // layout.
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->note, note);
  // The loop indexes both lists with the same n, so their sizes have to agree before it starts.
  ASSERT_EQ(read->frames.size(), expected.size());
  for (size_t n = 0; n < expected.size(); ++n) {
    const layout_frame& got = read->frames[n];
    EXPECT_EQ(got.name, expected[n].name) << n;
    // The extra parentheses are needed: braces do not shield commas from the macro, which would
    // take each element for an argument of its own.
    EXPECT_EQ((std::array{got.rect.x, got.rect.y, got.rect.width, got.rect.height}),
              expected[n].rect)
        << n;
    EXPECT_EQ((std::array{got.offset_x, got.offset_y, got.frame_width, got.frame_height}),
              expected[n].frame)
        << n;
  }
}

TEST(BuildLayout, ReadsArrayAndHashJsonWithTagsAndTrimmedFrames) {
  // The tag "walk" covers frames 0 and 1, which take its name and a count from 0. The third frame
  // is outside it and keeps its file name, without the extension and with the space turned into an
  // underscore: "hero 2.aseprite" gives hero_2.
  expect_frames(parse_layout(ARRAY_JSON), {{"walk_0", {0, 0, 4, 3}, {2, 1, 8, 5}},
                                           {"walk_1", {5, 0, 2, 2}, {3, 2, 8, 5}},
                                           {"hero_2", {6, 3, 4, 3}, {0, 0, 4, 3}}});
  // The tag's range 1 to 2 counts frames in the order of the file, so it falls on gem and box, not
  // on the last two by alphabet. Where the source sizes are absent, the offset is 0, 0 and the
  // frame is as large as the rectangle.
  expect_frames(parse_layout(HASH_JSON), {{"zed", {0, 0, 4, 3}, {2, 1, 8, 5}},
                                          {"shine_0", {5, 0, 2, 2}, {0, 0, 2, 2}},
                                          {"shine_1", {6, 3, 4, 3}, {0, 0, 4, 3}}});
  // Keys as the parser decodes them; a key given twice is one frame, its last value.
  expect_frames(parse_layout(R"({"frames": {"b.png": {"frame": {"x":0,"y":0,"w":1,"h":1}},
                                  "a\u0041.png": {"frame": {"x":1,"y":0,"w":1,"h":1}},
                                  "b.png": {"frame": {"x":2,"y":0,"w":1,"h":1}}}})"),
                {{"b", {2, 0, 1, 1}, {0, 0, 1, 1}}, {"aA", {1, 0, 1, 1}, {0, 0, 1, 1}}});
  // A bare array of frames with a byte-order mark; tags that overlap, as tags of several files
  // exported to one sheet do, counting each file's frames from 0, name no frame.
  expect_frames(
      parse_layout("\xEF\xBB\xBF [{\"frame\": {\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}}]"),
      {{"", {1, 2, 3, 4}, {0, 0, 3, 4}}});
  // Both tags cover frame 1, so neither is used and the layout still reads, with a note. The file
  // names then have to become labels: only the last extension goes, "/" and "." turn into
  // underscores, and a name that begins with a digit gets an S in front, so "7" gives S7.
  expect_frames(
      parse_layout(R"({"frames": [{"filename": "a/b.c.png", "frame": {"x":0,"y":0,"w":1,"h":1}},
                                  {"filename": "7", "frame": {"x":1,"y":0,"w":1,"h":1}}],
                      "meta": {"frameTags": [{"name": "run!", "from": 1, "to": 1},
                                             {"name": "idle", "from": 0, "to": 1}]}})"),
      {{"a_b_c", {0, 0, 1, 1}, {0, 0, 1, 1}}, {"S7", {1, 0, 1, 1}, {0, 0, 1, 1}}},
      "its frame tags overlap (tags of several files?): the frames keep their names");
  // The same two tags without the overlap do name frames, though the file lists them out of frame
  // order. Each tag counts from 0, and the "!" of "run!" becomes an underscore before "_0" is
  // added, hence the two underscores in run__0.
  expect_frames(parse_layout(R"({"frames": [{"frame": {"x":0,"y":0,"w":1,"h":1}},
                                  {"frame": {"x":1,"y":0,"w":1,"h":1}}],
                      "meta": {"frameTags": [{"name": "run!", "from": 1, "to": 1},
                                             {"name": "idle", "from": 0, "to": 0}]}})"),
                {{"idle_0", {0, 0, 1, 1}, {0, 0, 1, 1}}, {"run__0", {1, 0, 1, 1}, {0, 0, 1, 1}}});
}

TEST(BuildLayout, ReadsTextLinesOfMixedSizes) {
  // One text covers the looser forms a hand-written file can take: a comment on its own line or
  // after the numbers, a leading tab, several spaces, a CRLF ending, an empty line and a last line
  // with no newline.
  expect_frames(parse_layout("# the hero's sheet\n"
                             "HERO 0 0 4 3\n"
                             "\tGEM  5 0 2 2   # a gem\r\n"
                             "\n"
                             "BOX 6 3 4 3"),
                {{"HERO", {0, 0, 4, 3}, {0, 0, 4, 3}},
                 {"GEM", {5, 0, 2, 2}, {0, 0, 2, 2}},
                 {"BOX", {6, 3, 4, 3}, {0, 0, 4, 3}}});
}

// A layout that must be refused, with a part of the message that its refusal must contain.
struct refusal_case {
  const char* text;
  const char* reason;
};

TEST(BuildLayout, RefusesEveryWrongLayoutWithItsReason) {
  // 100 levels are well past the limit of 64. The string is a named variable because the table
  // below keeps only a pointer into it, which must stay valid until the loop ends.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  // Text layouts come first, then JSON. Signs are refused even where the value would fit, as in
  // "-0" and "+1". The number 18446744073709551615 is the largest unsigned 64-bit value, so it
  // must be reported as too large and not wrap to a negative one, while 1e30 counts as no whole
  // number. In the sourceSize case, offset 2 plus width 4 makes 6, one more than the 5 allowed.
  const refusal_case cases[] = {
      {"", "it lists no frame"},
      {"# only a comment\n", "it lists no frame"},
      {"HERO 0 0 4\n", "line 1: not NAME X Y W H"},
      {"HERO 0 0 4 4 5\n", "line 1: not NAME X Y W H"},
      {"A 0 0 1 1\nHERO -1 0 4 4\n", "line 2: '-1' is no number from 0 to 1048576"},
      {"HERO 0 0 4 99999999999\n", "'99999999999' is no number"},
      {"HERO 0 0 0x4 4\n", "'0x4' is no number"},
      {"HERO -0 0 4 4\n", "'-0' is no number"},
      {"HERO +1 0 4 4\n", "'+1' is no number"},
      {"HERO 0 0 0 4\n", "line 1: no pixel"},
      {"{", "it is not valid JSON"},
      {"{\"frames\": [}", "it is not valid JSON"},
      {"{}", "it has no \"frames\""},
      {"{\"frames\": 3}", "neither an array nor an object"},
      {"{\"frames\": []}", "it lists no frame"},
      {"{\"frames\": [3]}", "frame 0 is not an object"},
      {"{\"frames\": [{}]}", "frame 0 has no \"frame\""},
      {"{\"frames\": [{\"frame\": []}]}", "frame 0 \"frame\" is not an object"},
      {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 4}}]}", "frame 0 frame h is missing"},
      {"{\"frames\": [{\"frame\": {\"x\": -1, \"y\": 0, \"w\": 4, \"h\": 4}}]}",
       "frame 0 frame x is negative"},
      {"{\"frames\": [{\"frame\": {\"x\": 1.5, \"y\": 0, \"w\": 4, \"h\": 4}}]}",
       "frame 0 frame x is not a whole number"},
      {"{\"frames\": [{\"frame\": {\"x\": \"1\", \"y\": 0, \"w\": 4, \"h\": 4}}]}",
       "frame 0 frame x is not a whole number"},
      {"{\"frames\": [{\"frame\": {\"x\": 1e30, \"y\": 0, \"w\": 4, \"h\": 4}}]}",
       "frame 0 frame x is not a whole number"},
      {"{\"frames\": [{\"frame\": {\"x\": 18446744073709551615, \"y\": 0, \"w\": 4, \"h\": 4}}]}",
       "frame 0 frame x is 18446744073709551615, more than 1048576"},
      {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 0, \"h\": 4}}]}",
       "frame 0 has no pixel"},
      {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 4, \"h\": 4}, \"rotated\": true}]}",
       "frame 0 is rotated; export the sheet without rotating frames"},
      {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 4, \"h\": 4}, \"rotated\": null}]}",
       "frame 0 rotated is neither true nor false"},
      {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 4, \"h\": 4}, "
       "\"spriteSourceSize\": {\"x\": 2, \"y\": 0}, \"sourceSize\": {\"w\": 5, \"h\": 4}}]}",
       "frame 0 lies outside its sourceSize 5x4"},
      {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 4, \"h\": 4}, "
       "\"spriteSourceSize\": 7}]}",
       "frame 0 \"spriteSourceSize\" is not an object"},
      {"{\"frames\": [{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 4, \"h\": 4}, "
       "\"sourceSize\": {\"w\": 4}}]}",
       "frame 0 sourceSize h is missing"},
      {"{\"frames\": {\"a\": {\"frame\": {\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}}}, "
       "\"meta\": {\"frameTags\": {}}}",
       "meta frameTags is not an array"},
      {"{\"frames\": {\"a\": {\"frame\": {\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}}}, "
       "\"meta\": {\"frameTags\": [{\"from\": 0, \"to\": 0}]}}",
       "frame tag 0 has no name"},
      {"{\"frames\": {\"a\": {\"frame\": {\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}}}, "
       "\"meta\": {\"frameTags\": [{\"name\": \"run\", \"from\": 0, \"to\": 1}]}}",
       "frame tag 0 (run) runs from frame 0 to 1 of 1"},
      {"{\"frames\": {\"a\": {\"frame\": {\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}}}, "
       "\"meta\": {\"frameTags\": [{\"name\": \"run\", \"from\": 1, \"to\": 0}]}}",
       "runs from frame 1 to 0 of 1"},
      {deep.c_str(), "its JSON nests deeper than 64 levels"},
  };
  for (const refusal_case& test : cases) {
    // Parsing alone is tested here, with no sheet at hand, so these refusals cannot depend on the
    // size of a picture.
    outcome<sheet_layout> read = parse_layout(test.text);
    ASSERT_FALSE(read) << test.text;
    // A search and not a comparison, so a case may give just the telling part of a message and
    // leave out what stands around it.
    EXPECT_NE(read.error().find(test.reason), std::string::npos) << test.text << "\n"
                                                                 << read.error();
  }
}

TEST(BuildLayout, ReadingOrderTakesRowsOfOverlappingHeights) {
  // A row of sprites standing on one line, the tallest in the middle, then a row below them;
  // EXTRACT's order would begin with the tall one, whose top is highest.
  const std::vector<sheet_rect> rects = {
      {20, 0, 4, 10}, {0, 4, 4, 6}, {40, 6, 4, 4}, {30, 12, 4, 4}, {2, 13, 4, 2}};
  EXPECT_EQ(reading_order(rects), (std::vector<size_t>{1, 0, 2, 4, 3}));
  EXPECT_TRUE(reading_order({}).empty());
}

// The frame a form stands in, drawn by placing its picture at its offset.
std::vector<uint8_t> placed(const number_picture& picture, std::pair<int, int> offset,
                            int frame_width, int frame_height) {
  // Whatever the picture does not cover stays background, so two frames are equal only if both the
  // pixels and their places agree.
  std::vector<uint8_t> frame(size_t(frame_width) * size_t(frame_height), BACKGROUND_NUMBER);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t pixel = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
      // Skipping background comes before the range check, since a picture is padded to a multiple
      // of 4 and its padding may reach past the frame. A sprite 5 wide in a frame 5 wide has a
      // picture of 8, whose last 3 columns must not count as outside.
      if (pixel == BACKGROUND_NUMBER) continue;
      const int at_x = x + offset.first, at_y = y + offset.second;
      EXPECT_TRUE(at_x >= 0 && at_x < frame_width && at_y >= 0 && at_y < frame_height);
      frame[size_t(at_y) * size_t(frame_width) + size_t(at_x)] = pixel;
    }
  }
  return frame;
}

TEST(BuildLayout, EachFormAtItsOffsetDrawsItsFrameMirroredAndFlipped) {
  // The oracle: the frame with the sprite at its own offset, mirrored and flipped as a whole.
  std::mt19937 random(24);
  // The generator starts from a fixed seed, so a round and kind named in a failure come up again
  // with the same sprite on the next run.
  for (int round = 0; round < 200; ++round) {
    // Widths of 1 to 9 include exact multiples of 4 and each amount of padding from 1 to 3.
    const int width = 1 + int(random() % 9), height = 1 + int(random() % 5);
    cut_sprite sprite;
    sprite.rect = {0, 0, width, height};
    sprite.offset_x = int(random() % 4);
    sprite.offset_y = int(random() % 4);
    // Offset, width and a right margin of 0 to 3 add up to the frame, so the sprite fits inside it
    // by construction. The two margins are drawn separately, and where they differ a mirror has to
    // change the offset.
    sprite.frame_width = sprite.offset_x + width + int(random() % 4);
    sprite.frame_height = sprite.offset_y + height + int(random() % 4);
    // The picture is rounded up to a multiple of 4 while rect keeps the true width: a width of 5
    // gives a picture of 8. The offset of a form must allow for that difference.
    number_picture picture{(width + 3) / 4 * 4, height, {}};
    picture.pixels.assign(size_t(picture.width) * size_t(height), BACKGROUND_NUMBER);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // About a third of the pixels stay background, so edges are often ragged. The others get x
        // + y, from 0 to 12, which differs between neighbours, so a form that is shifted or not
        // turned tends to show.
        if (random() % 3 != 0) picture.pixels[size_t(y * picture.width + x)] = uint8_t(x + y);
      }
    }
    picture.pixels[0] = 1;  // never empty
    const std::vector<uint8_t> frame = placed(picture, {sprite.offset_x, sprite.offset_y},
                                              sprite.frame_width, sprite.frame_height);
    // Kinds 0 to 7 are every setting of three bits. Only mirror and flip turn the expected frame;
    // whatever else a kind does to the picture, its offset has to make up for.
    for (unsigned kind = 0; kind < 8; ++kind) {
      std::vector<uint8_t> expected(frame.size());
      for (int y = 0; y < sprite.frame_height; ++y) {
        for (int x = 0; x < sprite.frame_width; ++x) {
          // The mirror is about the middle of the frame, not of the sprite. In a frame 8 wide, a
          // sprite in columns 1 and 2 lands in columns 5 and 6, as 7 - 1 = 6 and 7 - 2 = 5.
          const int from_x = kind & VARIANT_MIRROR ? sprite.frame_width - 1 - x : x;
          const int from_y = kind & VARIANT_FLIP ? sprite.frame_height - 1 - y : y;
          expected[size_t(y * sprite.frame_width + x)] =
              frame[size_t(from_y * sprite.frame_width + from_x)];
        }
      }
      const number_picture form = variant_picture(picture, kind);
      // Whole frames are compared, not offsets, so the test does not care how a form's picture is
      // padded, only where its pixels end up.
      EXPECT_EQ(
          placed(form, form_offset(sprite, picture, kind), sprite.frame_width, sprite.frame_height),
          expected)
          << "round " << round << ", kind " << kind;
    }
  }
}

// The offsets of the manifest's forms, by name.
std::map<std::string, std::pair<int, int>> manifest_offsets(const fs::path& folder,
                                                            const std::string& name) {
  // A map lets a test compare all names at once, so a missing or an extra form fails as well as a
  // wrong offset.
  std::map<std::string, std::pair<int, int>> offsets;
  const nlohmann::json manifest = build_test::read_manifest(folder, name);
  for (const auto& form : manifest["forms"]) {
    offsets[form["name"]] = {form["offset"]["x"], form["offset"]["y"]};
  }
  return offsets;
}

// Both layouts cut the same three rectangles from one sheet. The array run checks the flip and the
// files for the assembler and for C; the hash run checks the mirror, the odd forms and the order
// of frames.
TEST(BuildLayout, JsonLayoutsBuildNamedFormsWithTheirOffsets) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "sheet.gif", MIXED_SHEET);
  tavik_test::write_text(dir.path() / "array.json", ARRAY_JSON);
  tavik_test::write_text(dir.path() / "hash.json", HASH_JSON);
  // The -n argument names both the output folder and the files in it. The later run gives -o
  // instead, so its folder is "hash" while its manifest still carries the name of the sheet.
  tavik_test::run_result run = run_build(
      {"-b", "102030", "--layout", "array.json", "--variants", "flip", "-n", "Hero", "sheet.gif"},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The program reports what it cut on the error stream even when it succeeds, so a filled stream
  // is no sign of failure.
  EXPECT_NE(run.err.find("cut 3 sprites from sheet.gif (layout array.json)"), std::string::npos)
      << run.err;
  // Flipped in its 8x5 source frame, walk_0 (1 row above and 1 below) stays where it was.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"walk_0", {2, 1}},   {"walk_0_F", {2, 1}}, {"walk_1", {3, 2}},
      {"walk_1_F", {3, 1}}, {"hero_2", {0, 0}},   {"hero_2_F", {0, 0}}};
  // A flip measures from the bottom of the source frame: walk_1 has 5 lines, starts at 2 and is 2
  // high, so its flip starts at 5 - 2 - 2 = 1. The third frame fills its source frame and cannot
  // move.
  EXPECT_EQ(manifest_offsets(dir.path() / "Hero", "Hero"), expected);
  const std::string include = tavik_test::read_text(dir.path() / "Hero" / "Hero.inc");
  // The search spans four lines in a row, so it also fixes their order: a form's X, then its Y,
  // then those of its flip.
  EXPECT_NE(include.find("walk_1_X\t=\t3\nwalk_1_Y\t=\t2\nwalk_1_F_X\t=\t3\nwalk_1_F_Y\t=\t1\n"),
            std::string::npos)
      << include;
  // A C compiler reads the offsets of the header.
  if (std::system("command -v cc >/dev/null 2>&1") == 0) {
    // Wrong offsets stop the compilation. That hero_2 is 3, though two sprites with two forms each
    // come before it, fits walk_0 and walk_0_F sharing a number: the ring flipped is the same
    // picture. Where the shell finds no cc, this part is passed over.
    tavik_test::write_text(
        dir.path() / "check.c",
        "#include \"Hero/Hero.h\"\n"
        "_Static_assert(walk_0_X == 2 && walk_0_Y == 1 && walk_1_F_Y == 1, \"\");\n"
        "_Static_assert(hero_2 == 3 && hero_2_X == 0, \"\");\n");
    // With -fsyntax-only the compiler writes no output, and -Werror makes a mere warning in the
    // generated header fail the test.
    EXPECT_EQ(tavik_test::run_program(
                  {"/bin/sh", "-c", "cc -std=c99 -Wall -Werror -fsyntax-only check.c"}, dir.path())
                  .status,
              0);
  }
  // The hash keeps the file's order; a mirror is measured in its frame, the odd form a pixel
  // to the left where its picture begins with a column of background.
  run = run_build({"-b", "102030", "--layout", "hash.json", "--variants", "mirror,odd", "-o",
                   "hash", "sheet.gif"},
                  dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json manifest = build_test::read_manifest(dir.path() / "hash", "sheet");
  // By alphabet zed would come last, so finding it first shows that the keys were not sorted on
  // the way.
  EXPECT_EQ(manifest["forms"][0]["name"], "zed");
  // Mirror and odd combine into four forms a sprite, kept together, so the second sprite begins at
  // index 4.
  EXPECT_EQ(manifest["forms"][4]["name"], "shine_0");
  const std::map<std::string, std::pair<int, int>> offsets =
      manifest_offsets(dir.path() / "hash", "sheet");
  EXPECT_EQ(offsets.at("zed_M"), std::pair(2, 1));  // 8 - 2 - 4
  // The mirrored offset of 2, less the one column of background in front of the odd picture; y is
  // not touched.
  EXPECT_EQ(offsets.at("zed_MO"), std::pair(1, 1));
  EXPECT_EQ(offsets.at("zed_O"), std::pair(1, 1));
  // This sprite fills its frame of 4, so its mirror stays at 4 - 0 - 4 = 0.
  EXPECT_EQ(offsets.at("shine_1_M"), std::pair(0, 0));
}

TEST(BuildLayout, TextLayoutsCutMixedSizesAndTrimKeepsTheFramePlace) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "sheet.gif", MIXED_SHEET);
  tavik_test::write_text(dir.path() / "sheet.txt",
                         "# name x y w h\nHERO 0 0 4 3\nGEM 4 0 4 3 # with a column of space\n"
                         "BOX 6 3 4 3\n");
  ASSERT_EQ(run_build({"-b", "102030", "--layout", "sheet.txt", "--variants", "none", "sheet.gif"},
                      dir.path())
                .status,
            0);
  nlohmann::json manifest = build_test::read_manifest(dir.path() / "sheet", "sheet");
  ASSERT_EQ(manifest["forms"].size(), 3u);
  EXPECT_EQ(manifest["forms"][1]["name"], "GEM");
  // Without --trim the rectangle stays as the layout gives it, empty columns included.
  EXPECT_EQ(manifest["forms"][1]["rect"]["width"], 4);
  EXPECT_EQ(manifest["forms"][1]["offset"]["x"], 0);
  ASSERT_EQ(run_build({"-b", "102030", "--layout", "sheet.txt", "--trim", "--variants", "none",
                       "-o", "trimmed", "sheet.gif"},
                      dir.path())
                .status,
            0);
  manifest = build_test::read_manifest(dir.path() / "trimmed", "sheet");
  // Trimming moves the left edge from 4 to 5 and must move the offset from 0 to 1 with it. Their
  // difference stays 4, so a program that draws at the offset sees the gem where it was before.
  EXPECT_EQ(manifest["forms"][1]["rect"]["x"], 5);
  EXPECT_EQ(manifest["forms"][1]["rect"]["width"], 2);
  EXPECT_EQ(manifest["forms"][1]["offset"]["x"], 1);
  // The gem touches the top line of its rectangle, so only lines below it are trimmed and y stays
  // 0.
  EXPECT_EQ(manifest["forms"][1]["offset"]["y"], 0);
  // Names from --names take the place of the layout's.
  tavik_test::write_text(dir.path() / "names.txt", "A\nB\nC\n");
  ASSERT_EQ(run_build({"-b", "102030", "--layout", "sheet.txt", "--names", "names.txt",
                       "--variants", "none", "-o", "named", "sheet.gif"},
                      dir.path())
                .status,
            0);
  // The names are matched by position: the third line of the file goes to the third rectangle, BOX
  // in the layout.
  EXPECT_EQ(build_test::read_manifest(dir.path() / "named", "sheet")["forms"][2]["name"], "C");
}

TEST(BuildLayout, FreeSpritesInReadingOrderOrInExtractsOrder) {
  temp_dir dir;
  build_test::write_gif_sheet(dir.path() / "row.gif", {{
                                                           ".....b.....",
                                                           ".....b.....",
                                                           ".a...b..c..",
                                                           ".a...b..c..",
                                                           "...........",
                                                           "..a........",
                                                       },
                                                       LEGEND});
  // Lists the left edges of the forms in manifest order. No two sprites on this sheet start in the
  // same column, so the edge alone tells which sprite is which.
  const auto first_x = [&dir](const std::string& folder) {
    std::vector<int> xs;
    const nlohmann::json manifest = build_test::read_manifest(dir.path() / folder, "row");
    for (const auto& form : manifest["forms"]) {
      xs.push_back(form["rect"]["x"]);
    }
    return xs;
  };
  tavik_test::run_result run =
      run_build({"--variants", "none", "-o", "read", "row.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("(free sprites, reading order)"), std::string::npos) << run.err;
  EXPECT_EQ(first_x("read"), (std::vector<int>{1, 5, 8, 2}));
  ASSERT_EQ(run_build({"--variants", "none", "--order", "extract", "-o", "extract", "row.gif"},
                      dir.path())
                .status,
            0);
  EXPECT_EQ(first_x("extract"), (std::vector<int>{5, 1, 8, 2}));
}

TEST(BuildLayout, SpecksAndMergedSpritesAreWarnedAboutOrDropped) {
  temp_dir dir;
  // Five sprites of 2x2, a speck, and two sprites that touch, cut as one of 6x6.
  build_test::write_gif_sheet(dir.path() / "free.gif", {{
                                                            "aa..aa..aa..a.......",
                                                            "aa..aa..aa..........",
                                                            "..............bb....",
                                                            "..aa..........bbb...",
                                                            "..aa............b...",
                                                            "........bb......bb..",
                                                            "........bb.......bbb",
                                                            "..................bb",
                                                        },
                                                        LEGEND});
  tavik_test::run_result run =
      run_build({"-b", "102030", "--variants", "none", "free.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // Sprites count from 0 in reading order. Three squares stand to the left of the speck in the
  // first row, which makes it number 3.
  EXPECT_NE(run.err.find("warning: sprite 3 of free.gif is 1 pixel at (12, 0): a speck? "
                         "--min-pixels 1 drops it"),
            std::string::npos)
      << run.err;
  // The area is that of the rectangle, 6 x 6 = 36, not of the 13 pixels drawn in it. The median of
  // 1, 4, 4, 4, 4, 4 and 36 is 4, hence 9 times.
  EXPECT_NE(run.err.find("warning: sprite 6 (free.gif (14, 2) 6x6) is 9 times the median "
                         "sprite's area: touching sprites may have been cut as one; cut the "
                         "sheet with --grid WxH or --layout FILE"),
            std::string::npos)
      << run.err;
  // The limit is inclusive: 1 drops sprites of exactly one pixel, as the warning above promises.
  run = run_build(
      {"-b", "102030", "--variants", "none", "--min-pixels", "1", "-o", "clean", "free.gif"},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("cut 6 sprites from free.gif (free sprites, reading order), dropped 1 "
                         "speck"),
            std::string::npos)
      << run.err;
  // A speck that has been dropped must not be warned about as well.
  EXPECT_EQ(run.err.find("a speck?"), std::string::npos) << run.err;
  // Numbers are given after the specks are gone, so the merged sprite moves from 6 to 5.
  EXPECT_NE(run.err.find("warning: sprite 5 (free.gif (14, 2) 6x6)"), std::string::npos);
  // On a grid the cells are the artist's: no warning of their size.
  run = run_build({"-b", "102030", "--variants", "none", "--grid", "10x8", "--grid-region",
                   "0,0,20,8", "-o", "grid", "free.gif"},
                  dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The region of 20x8 holds two cells of 10x8 side by side. Both are cut, whatever sprites they
  // contain.
  EXPECT_NE(run.err.find("cut 2 sprites from free.gif (grid 10x8 in (0, 0) 20x8)"),
            std::string::npos)
      << run.err;
  // The word "median" stands for the whole warning about merged sprites, which free sprites got
  // above.
  EXPECT_EQ(run.err.find("median"), std::string::npos) << run.err;
  // A star field of 30 one-pixel sprites: 20 named, the rest counted.
  text_sheet stars{{std::string(60, '.'), std::string(60, '.')}, LEGEND};
  // A star in every second column leaves a gap of one pixel, so no two touch and star n stands at
  // x = 2n, the last at 58.
  for (int n = 0; n < 30; ++n) stars.rows[1][size_t(2 * n)] = 'w';
  build_test::write_gif_sheet(dir.path() / "stars.gif", stars);
  run = run_build({"--variants", "none", "stars.gif"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // Number 19 is the twentieth and last to be named, at x = 2 * 19 = 38.
  EXPECT_NE(run.err.find("warning: sprite 19 of stars.gif is 1 pixel at (38, 1)"),
            std::string::npos)
      << run.err;
  // The next star must not be named, or a sheet full of dots would bury the other messages.
  EXPECT_EQ(run.err.find("sprite 20 of stars.gif"), std::string::npos) << run.err;
  // Of the 30 stars 20 were named, which leaves 10 for the closing line.
  EXPECT_NE(run.err.find("warning: and 10 more sprites of 1 or 2 pixels on stars.gif"),
            std::string::npos)
      << run.err;
}

}  // namespace
