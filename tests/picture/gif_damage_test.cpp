// The GIF reader on hand-made and damaged files: every failure, every guard of the
// decoder, short sub-blocks, files cut anywhere, and the shared damaged corpus.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "base/hash.h"
#include "gif_fixtures.h"
#include "picture/gif_reader.h"
#include "picture/picture.h"
#include "support/test_picture.h"
#include "support/test_support.h"

namespace {

using gif_fixtures::build_gif;
using gif_fixtures::bytes;
using gif_fixtures::gif_parts;
using gif_fixtures::pack_codes;
using gif_fixtures::rgb;
using gif_fixtures::sub_blocks;
using tavik_test::temp_dir;

const std::vector<rgb> FOUR_COLOURS = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 200}};

/// A 4 × 1 image of the pixels 1, 2, 3, 0 in 3-bit and 4-bit codes, ending without an end code
/// because its last pixel is reached first.
gif_parts small_image() {
  gif_parts parts;
  parts.global_table = FOUR_COLOURS;
  parts.width = 4;
  parts.height = 1;
  parts.min_code_size = 2;
  parts.data = sub_blocks(pack_codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}));
  return parts;
}

bytes with_size(bytes file, int width, int height) {
  // The image descriptor's size follows the 13-byte header and screen and the 12-byte table.
  size_t at = 13 + 12 + 5;
  file[at] = static_cast<uint8_t>(width);
  file[at + 1] = static_cast<uint8_t>(width >> 8);
  file[at + 2] = static_cast<uint8_t>(height);
  file[at + 3] = static_cast<uint8_t>(height >> 8);
  return file;
}

bytes prefix(const bytes& file, size_t count) { return bytes(file.begin(), file.begin() + count); }

bytes concat(bytes head, const bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(LoadGifFailure, EveryUnreadableFileGivesNothing) {
  gif_parts valid = small_image();
  bytes file = build_gif(valid);
  bytes head = prefix(file, 13 + 12);  // header, screen descriptor and global table
  auto signature = [&](const char* text) {
    gif_parts parts = valid;
    parts.signature = text;
    return build_gif(parts);
  };
  auto before_image = [&](bytes stray) { return concat(head, stray); };
  gif_parts local = valid;
  local.local_table = FOUR_COLOURS;
  bytes with_local = build_gif(local);

  const std::vector<std::pair<const char*, bytes>> cases = {
      {"empty file", {}},
      {"header cut short", prefix(file, 4)},
      {"signature GIF87A", signature("GIF87A")},
      {"signature gif89a", signature("gif89a")},
      {"signature GIF88a", signature("GIF88a")},
      {"signature GIF89b", signature("GIF89b")},
      {"signature JIF87a", signature("JIF87a")},
      {"header only", prefix(file, 6)},
      {"screen descriptor cut short", prefix(file, 10)},
      {"global table cut short", prefix(file, 20)},
      {"no image at all", head},
      {"trailer before any image", before_image({0x3B})},
      {"end after the extension introducer", before_image({0x21})},
      {"end after the extension label", before_image({0x21, 0xFE})},
      {"end inside an extension sub-block", before_image({0x21, 0xFE, 5, 'a', 'b'})},
      {"end after an extension's last sub-block", before_image({0x21, 0xFE, 2, 'a', 'b'})},
      {"extension then no image", before_image({0x21, 0xF9, 4, 1, 0, 0, 2, 0, 0x3B})},
      {"image descriptor cut short", prefix(file, 13 + 12 + 6)},
      {"width 0", with_size(file, 0, 1)},
      {"height 0", with_size(file, 4, 0)},
      {"local table cut short", prefix(with_local, 13 + 12 + 10 + 7)},
      {"minimum code size missing", prefix(file, 13 + 12 + 10)},
      {"65535 x 65535 pixels", with_size(file, 65535, 65535)},
      {"just above the size limit", with_size(file, 16385, 16384)},
  };
  temp_dir dir;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const outcome<gif_picture> from_memory = load_gif_bytes(bytes.data(), bytes.size());
    ASSERT_FALSE(from_memory);
    EXPECT_FALSE(from_memory.error().empty());
    tavik_test::write_bytes(dir.file("case.gif"), bytes);
    const outcome<gif_picture> from_file = load_gif(dir.file("case.gif"));
    ASSERT_FALSE(from_file);
    EXPECT_EQ(from_file.error(), from_memory.error());
  }
  EXPECT_FALSE(load_gif(dir.file("absent.gif")));
  EXPECT_FALSE(load_gif(dir.path().string()));  // a folder opens, but reads as nothing
}

TEST(LoadGif, ValidSmallImageAndItsVariants) {
  bytes file = build_gif(small_image());
  auto expected = gif_fixtures::expected_rgb({1, 2, 3, 0}, FOUR_COLOURS);
  auto image = load_gif_bytes(file.data(), file.size());
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->complete);
  EXPECT_EQ(image->rgb, expected);

  // GIF87a gives the same image; stray bytes, even a trailer, before the image are passed over.
  gif_parts older = small_image();
  older.signature = "GIF87a";
  older.before_image = {0x00, 0x3B, 0x99, 0x21, 0x01, 3, 'a', 'b', 'c', 0};
  bytes older_file = build_gif(older);
  image = load_gif_bytes(older_file.data(), older_file.size());
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->complete);
  EXPECT_EQ(image->rgb, expected);

  // The size limit is the only thing that keeps a picture out.
  EXPECT_TRUE(load_gif_bytes(file.data(), file.size(), 4));
  const outcome<gif_picture> too_large = load_gif_bytes(file.data(), file.size(), 3);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "the image is 4 x 1 pixels, more than 3");
}

TEST(LoadGif, ReportsTheTableAndTransparentEntryItDecodedWith) {
  const std::vector<rgb> local = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  const bytes comment = {0x21, 0xFE, 2, 'h', 'i', 0};
  const auto control = [](uint8_t flags, uint8_t entry) {
    return bytes{0x21, 0xF9, 4, flags, 0, 0, entry, 0};
  };
  struct table_case {
    const char* name;
    bytes before_image;
    bool with_local;
    std::optional<int> transparent_index;
  };
  const table_case cases[] = {
      {"the global table, no extension", {}, false, std::nullopt},
      {"a local table", {}, true, std::nullopt},
      {"a transparent entry", control(1, 2), false, 2},
      {"a stray byte before the extension", concat({0x00}, control(1, 3)), true, 3},
      {"stray bytes and a comment around it", concat(concat({0x3B, 0x99}, control(1, 1)), comment),
       true, 1},
      {"the flag not set", control(0, 2), true, std::nullopt},
      {"the last extension governs", concat(control(1, 2), control(0, 1)), true, std::nullopt},
      {"the last extension governs again", concat(control(1, 2), control(1, 0)), false, 0},
      {"a block not of 4 bytes", {0x21, 0xF9, 5, 1, 0, 0, 2, 0, 0}, false, std::nullopt},
  };
  for (const table_case& test : cases) {
    SCOPED_TRACE(test.name);
    gif_parts parts = small_image();
    parts.before_image = test.before_image;
    if (test.with_local) parts.local_table = local;
    const bytes file = build_gif(parts);
    for (bool write_from_table : {true, false}) {
      auto image = load_gif_bytes(file.data(), file.size(), GIF_MAX_PIXELS, write_from_table);
      ASSERT_TRUE(image);
      const std::vector<rgb>& used = test.with_local ? local : FOUR_COLOURS;
      // The pixels show the very table reported.
      EXPECT_EQ(image->rgb, gif_fixtures::expected_rgb({1, 2, 3, 0}, used));
      std::vector<int32_t> packed;
      for (const rgb& entry : used)
        packed.push_back(packed_color(entry.red, entry.green, entry.blue));
      EXPECT_EQ(image->table, packed);
      EXPECT_EQ(image->transparent_index, test.transparent_index);
    }
  }
}

/// A hand-made image: its minimum code size, its codes with their widths, and what it shows.
struct decoder_case {
  const char* name;
  int min_code_size;
  std::vector<std::pair<int, int>> codes;
  std::vector<int> pixels;  // palette index of each pixel, -1 for black filler
  bool complete;
};

TEST(LoadGifDecoder, GuardsEndTheImageWithThePixelsSoFar) {
  const std::vector<decoder_case> cases = {
      {"minimum code size 12", 12, {{4096, 13}, {1, 13}}, {-1, -1, -1, -1}, false},
      {"minimum code size 255", 255, {{0, 8}}, {-1, -1, -1, -1}, false},
      {"pixel value beyond the 4-entry table", 3, {{8, 4}, {1, 4}, {6, 4}}, {1, -1, -1, -1}, false},
      {"first code beyond the end code", 2, {{4, 3}, {7, 3}}, {-1, -1, -1, -1}, false},
      {"first code being the end code", 2, {{5, 3}}, {-1, -1, -1, -1}, false},
      {"code after a clear beyond the end code",
       2,
       {{4, 3}, {1, 3}, {4, 3}, {6, 3}},
       {1, -1, -1, -1},
       false},
      {"end code straight after a clear",
       2,
       {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {5, 3}},
       {1, 2, -1, -1},
       false},
      {"clear code straight after a clear resets again",
       2,
       {{4, 3}, {1, 3}, {4, 3}, {4, 3}, {2, 3}, {3, 3}, {0, 3}, {5, 4}},
       {1, 2, 3, 0},
       true},
      {"end code before the last pixel",
       2,
       {{4, 3}, {1, 3}, {2, 3}, {5, 3}},
       {1, 2, -1, -1},
       false},
      // Six bits of codes leave two bits of padding, too few for another code.
      {"data ending before the last pixel", 2, {{4, 3}, {1, 3}}, {1, -1, -1, -1}, false},
      {"entry that is its own prefix",
       2,
       {{4, 3}, {0, 3}, {7, 3}, {1, 3}, {7, 4}},
       {0, 0, 0, 1, -1, -1},
       false},
      {"prefix cycle longer than the stack",
       3,
       {{8, 4}, {0, 4}, {12, 4}, {11, 4}, {12, 4}, {11, 4}},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1},
       false},
      {"first code beyond the 4-entry table", 3, {{8, 4}, {6, 4}, {1, 4}}, {-1, -1, -1, -1}, false},
      // 12 is not defined yet when 0 follows it, so the entry 11 made then changes once 12 is
      // defined (as 0 2): 11 reads 0 2 0.
      {"string built on a code defined only later",
       3,
       {{8, 4}, {1, 4}, {12, 4}, {0, 4}, {2, 4}, {11, 4}},
       {1, 1, 1, 0, 2, 0, 2, 0},
       true},
      // The second 7 repeats a previous code that is not defined either: it reads 0 0, then
      // its own first pixel.
      {"code not defined yet after another",
       2,
       {{4, 3}, {1, 3}, {7, 3}, {7, 3}, {7, 4}, {2, 4}},
       {1, 1, 1, 0, 0, 1, -1, -1, -1, -1},
       false},
      // Below a minimum code size of 2 the first free code already needs more bits than the
      // codes have: they widen by one bit with each code defined until they catch up.
      {"minimum code size 1", 1, {{2, 2}, {1, 2}, {0, 2}, {4, 3}, {3, 3}}, {1, 0, 1, 0}, true},
      {"minimum code size 0", 0, {{1, 1}, {0, 1}, {0, 1}, {3, 2}, {2, 3}}, {0, 0, 0, 0}, true},
      {"last code ending on the data's last bit",
       2,
       {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}},
       {1, 2, 3, 0},
       true},
  };
  for (const decoder_case& test : cases) {
    SCOPED_TRACE(test.name);
    gif_parts parts;
    parts.global_table = FOUR_COLOURS;
    parts.width = static_cast<int>(test.pixels.size());
    parts.min_code_size = test.min_code_size;
    bytes data = pack_codes(test.codes);
    for (bool terminated : {true, false}) {
      // The same data once closed by its empty sub-block and once at the very end of the file.
      parts.data = sub_blocks(data, {255}, terminated);
      parts.trailer = terminated;
      bytes file = build_gif(parts);
      auto image = load_gif_bytes(file.data(), file.size());
      ASSERT_TRUE(image);
      EXPECT_EQ(image->complete, test.complete);
      std::vector<uint8_t> expected;
      for (int pixel : test.pixels) {
        rgb color = pixel < 0 ? rgb{} : FOUR_COLOURS[pixel];
        expected.insert(expected.end(), {color.red, color.green, color.blue});
      }
      EXPECT_EQ(image->rgb, expected);
    }
  }
}

TEST(LoadGifDecoder, AnImageWithoutAnyTableIsBlackWhateverWasReadBefore) {
  gif_parts coloured = small_image();
  bytes first = build_gif(coloured);
  ASSERT_TRUE(load_gif_bytes(first.data(), first.size()));
  gif_parts bare = small_image();
  bare.global_table.clear();
  bytes second = build_gif(bare);
  auto image = load_gif_bytes(second.data(), second.size());
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->complete);
  EXPECT_TRUE(image->table.empty());  // no table is reported where the file has none
  EXPECT_EQ(image->rgb, std::vector<uint8_t>(12, 0));
}

picture noise_picture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data;
  for (int i = 0; i < width * height; ++i) data.push_back(static_cast<uint8_t>(random()));
  return tavik_test::ramp_picture(width, height, std::move(data));
}

std::vector<uint8_t> colours_of(const picture& image) {
  std::vector<uint8_t> out;
  for (uint8_t index : image.data) {
    out.insert(out.end(),
               {static_cast<uint8_t>(image.red[index]), static_cast<uint8_t>(image.green[index]),
                static_cast<uint8_t>(image.blue[index])});
  }
  return out;
}

TEST(LoadGifDecoder, ShortSubBlocksAnywhereAreReadAsOneStream) {
  temp_dir dir;
  // 12-bit codes, several clear codes, and more data than the reader gathers at once.
  picture image = noise_picture(200, 150, 3);
  ASSERT_TRUE(save_gif(dir.file("noise.gif"), image));
  bytes file = tavik_test::read_bytes(dir.file("noise.gif"));
  // Gather the LZW data out of the written sub-blocks.
  bytes data;
  for (size_t at = 792; file[at] != 0; at += file[at] + 1) {
    data.insert(data.end(), file.begin() + static_cast<long>(at) + 1,
                file.begin() + static_cast<long>(at) + 1 + file[at]);
  }
  bytes head = prefix(file, 792);
  for (const std::vector<int>& sizes : std::vector<std::vector<int>>{
           {1}, {2}, {1, 2}, {255}, {3, 1, 1, 7, 255, 1}, {200, 1, 1, 1, 54}}) {
    bytes reblocked = concat(head, sub_blocks(data, sizes));
    reblocked.push_back(0x3B);
    auto read = load_gif_bytes(reblocked.data(), reblocked.size());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->complete) << "sub-blocks of " << sizes[0];
    EXPECT_EQ(read->rgb, colours_of(image)) << "sub-blocks of " << sizes[0];
    if (gif_fixtures::have_giflib()) {
      // giflib agrees that the reblocked file still holds the same picture.
      tavik_test::write_bytes(dir.file("reblocked.gif"), reblocked);
      auto oracle = gif_fixtures::giflib_read(dir.file("reblocked.gif"));
      ASSERT_TRUE(oracle);
      EXPECT_EQ(oracle->indices, image.data);
    }
  }
}

TEST(LoadGif, AFileWhoseSizeCannotBeToldIsReadAlike) {
  // A pipe can be read only once, as its bytes come: the reader never looks back or ahead.
  temp_dir dir;
  picture image = noise_picture(90, 70, 5);
  ASSERT_TRUE(save_gif(dir.file("noise.gif"), image));
  bytes file = tavik_test::read_bytes(dir.file("noise.gif"));
  ASSERT_GT(file.size(), 2 * 4096u);
  std::string pipe = dir.file("pipe.gif");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] { tavik_test::write_bytes(pipe, file); });
  auto read = load_gif(pipe);
  writer.join();
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->complete);
  EXPECT_EQ(read->rgb, colours_of(image));
}

TEST(LoadGifDecoder, AFileCutAnywhereGivesNothingOrThePixelsSoFar) {
  std::mt19937 random(11);
  gif_parts parts;
  parts.global_table = FOUR_COLOURS;
  parts.before_image = {0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0, 0x21, 0xF9, 4, 1, 0, 0, 2, 0};
  parts.local_table = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3},
                       {4, 5, 6},    {7, 8, 9},    {9, 9, 9},    {99, 99, 99}};
  parts.width = 23;
  parts.height = 19;
  // The writer's data for a picture of values below 8, shown through a local table.
  picture image;
  image.width = parts.width;
  image.height = parts.height;
  for (int i = 0; i < 23 * 19; ++i) image.data.push_back(static_cast<uint8_t>(random() % 8));
  temp_dir dir;
  ASSERT_TRUE(save_gif(dir.file("cut.gif"), image));
  bytes written = tavik_test::read_bytes(dir.file("cut.gif"));
  parts.min_code_size = 8;
  parts.data = bytes(written.begin() + 792, written.end() - 1);
  parts.local_table.resize(256, rgb{255, 255, 255});
  bytes file = build_gif(parts);
  auto expected = gif_fixtures::expected_rgb(image.data, parts.local_table);
  size_t first_readable = file.size() - 1 - parts.data.size();  // just after the code size byte

  size_t previous_good = 0;
  for (size_t length = 0; length <= file.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    auto read = load_gif_bytes(file.data(), length);
    if (length < first_readable) {
      ASSERT_FALSE(read);
      continue;
    }
    ASSERT_TRUE(read);
    size_t good = 0;
    while (good < expected.size() && read->rgb[good] == expected[good]) ++good;
    good -= good % 3;
    for (size_t i = good; i < expected.size(); ++i) ASSERT_EQ(read->rgb[i], 0) << i;
    EXPECT_EQ(read->complete, good == expected.size());
    EXPECT_GE(good, previous_good);
    previous_good = good;
  }
  EXPECT_EQ(previous_good, expected.size());
}

/// A fingerprint of what the reader gives: nothing, or the completeness, size and colours.
uint64_t fingerprint(const gif_picture* image) {
  bytes summary = {static_cast<uint8_t>(image != nullptr)};
  if (image != nullptr) {
    summary.push_back(image->complete);
    for (int32_t value : {image->width, image->height}) {
      for (int shift = 0; shift < 32; shift += 8) {
        summary.push_back(static_cast<uint8_t>(value >> shift));
      }
    }
    summary.insert(summary.end(), image->rgb.begin(), image->rgb.end());
  }
  return fnv1a_hash(summary);
}

TEST(LoadGifDecoder, SharedDamagedCorpusReadsSafelyFromFileAndMemory) {
  auto shared = tavik_test::shared_dir();
  std::filesystem::path folder = shared / "corpus" / "gif-malformed";
  if (shared.empty() || !std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "the shared damaged GIF corpus is absent: " << folder;
  }
  // What the reader gave for each file when this table was made: any change of a single
  // byte, of the completeness or of a refusal shows.
  std::map<std::string, uint64_t> expected;
  std::istringstream lines(tavik_test::read_text(std::filesystem::path(TAVIK_SOURCE_DIR) / "tests" /
                                                 "picture" / "gif_malformed_fingerprints.txt"));
  std::string name, hex;
  while (lines >> name >> hex) expected[name] = std::stoull(hex, nullptr, 16);
  ASSERT_GT(expected.size(), 200u);

  int files = 0, images = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    bytes content = tavik_test::read_bytes(entry.path());
    auto by_path = load_gif(entry.path().string());
    auto by_bytes = load_gif_bytes(content.data(), content.size());
    auto known = expected.find(entry.path().filename().string());
    if (known != expected.end()) {
      EXPECT_EQ(fingerprint(by_bytes ? &*by_bytes : nullptr), known->second) << entry.path();
      expected.erase(known);
    }
    ASSERT_EQ(static_cast<bool>(by_path), static_cast<bool>(by_bytes)) << entry.path();
    if (!by_path) continue;
    ++images;
    EXPECT_EQ(by_path->complete, by_bytes->complete) << entry.path();
    EXPECT_EQ(by_path->table, by_bytes->table) << entry.path();
    EXPECT_EQ(by_path->transparent_index, by_bytes->transparent_index) << entry.path();
    EXPECT_EQ(by_path->rgb, by_bytes->rgb) << entry.path();
    EXPECT_EQ(by_path->rgb.size(), static_cast<size_t>(by_path->width) * by_path->height * 3);
  }
  EXPECT_GT(files, 200);
  EXPECT_TRUE(expected.empty()) << expected.size() << " files of the table are missing";
  RecordProperty("images", images);
}

}  // namespace

namespace {

/// The rows of an interlaced image in the order its data holds them.
std::vector<int> interlaced_rows(int height) {
  std::vector<int> rows;
  const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int row = starts[pass]; row < height; row += steps[pass]) rows.push_back(row);
  }
  return rows;
}

TEST(LoadGifDecoder, DamagedDataDecodesAlikeByEveryPath) {
  // One picture's data, damaged at random, read three ways: strings copied from the pixels
  // already written, strings walked through the table, and the same data as interlaced rows.
  temp_dir dir;
  picture image = noise_picture(37, 29, 8);
  for (size_t i = 0; i < image.data.size(); ++i) {
    if (i % 5 < 3) image.data[i] = static_cast<uint8_t>(i / 40);  // long strings as well
  }
  ASSERT_TRUE(save_gif(dir.file("base.gif"), image));
  bytes base = tavik_test::read_bytes(dir.file("base.gif"));
  std::mt19937 random(17);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    bytes file = base;
    int flips = 1 + static_cast<int>(random() % 4);
    for (int flip = 0; flip < flips; ++flip) {
      size_t at = 793 + random() % (file.size() - 795);
      file[at] ^= static_cast<uint8_t>(1 + random() % 255);
    }
    auto copied = load_gif_bytes(file.data(), file.size());
    auto walked = load_gif_bytes(file.data(), file.size(), GIF_MAX_PIXELS, false);
    bytes interlaced_file = file;
    interlaced_file[790] |= 0x40;
    auto interlaced = load_gif_bytes(interlaced_file.data(), interlaced_file.size());
    ASSERT_TRUE(copied && walked && interlaced);
    if (copied->rgb != walked->rgb) {
      size_t first = 0;
      while (copied->rgb[first] == walked->rgb[first]) ++first;
      ADD_FAILURE() << "first difference at pixel " << first / 3 << " of "
                    << copied->rgb.size() / 3;
      return;
    }
    ASSERT_EQ(copied->complete, walked->complete);
    ASSERT_EQ(copied->complete, interlaced->complete);
    std::vector<int> rows = interlaced_rows(image.height);
    size_t row_bytes = static_cast<size_t>(image.width) * 3;
    for (int i = 0; i < image.height; ++i) {
      ASSERT_TRUE(std::equal(copied->rgb.begin() + static_cast<long>(i * row_bytes),
                             copied->rgb.begin() + static_cast<long>((i + 1) * row_bytes),
                             interlaced->rgb.begin() + static_cast<long>(rows[i] * row_bytes)))
          << "row " << i;
    }
  }
}

}  // namespace
