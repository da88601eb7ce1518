// The GIF writer: its exact bytes, giflib reading back what it writes, and its failures.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "base/hash.h"
#include "gif_fixtures.h"
#include "picture/picture.h"
#include "support/test_picture.h"
#include "support/test_support.h"

namespace {

using gif_fixtures::bytes;
using tavik_test::ramp_picture;
using tavik_test::read_bytes;
using tavik_test::temp_dir;

/// The image data of a file the writer made: from the minimum code size byte on.
bytes image_data(const bytes& file) { return bytes(file.begin() + 791, file.end()); }

// The eight bytes can be worked out by hand. The codes are clear (256), pixel 5 and end (257),
// each nine bits wide and packed from the low bit up: 256 + (5 << 9) + (257 << 18) is 0x4040B00,
// stored low byte first as 00 0B 04 04. Before them come the code size 8 and the sub-block length
// 4, after them the empty sub-block and the trailer 0x3B.
TEST(SaveGif, OnePixelOfFiveGivesTheKnownBytes) {
  temp_dir dir;
  picture image = ramp_picture(1, 1, {5});
  ASSERT_TRUE(save_gif(dir.file("one.gif"), image));
  bytes file = read_bytes(dir.file("one.gif"));
  // 13 bytes of header and screen descriptor, 768 of colour table and 10 of image descriptor make
  // 791; the eight bytes of image data follow. Other tests reuse 799 as the sign that this
  // one-pixel picture was written in full.
  ASSERT_EQ(file.size(), 799u);
  EXPECT_EQ(image_data(file), (bytes{8, 0x04, 0x00, 0x0B, 0x04, 0x04, 0x00, 0x3B}));
}

// The smallest case where a string longer than one pixel is used. After the first 1, the pair 1 1
// gets code 258, which is sent at once while it is still being defined, so the codes are 256, 1,
// 258, 1, 257. Five codes of nine bits are 45 bits, hence the sub-block of six bytes.
TEST(SaveGif, FourPixelsOfOneGiveTheKnownBytes) {
  temp_dir dir;
  ASSERT_TRUE(save_gif(dir.file("four.gif"), ramp_picture(4, 1, {1, 1, 1, 1})));
  bytes file = read_bytes(dir.file("four.gif"));
  EXPECT_EQ(image_data(file), (bytes{8, 0x06, 0x00, 0x03, 0x08, 0x0C, 0x10, 0x10, 0x00, 0x3B}));
}

// Checks the fixed part of the file field by field. The width 300 is chosen because it needs both
// bytes of its field: 300 = 1 * 256 + 44, so it must appear as 44, 1, low byte first.
TEST(SaveGif, LayoutHasTheFullTableAndTheImageDescriptor) {
  rgb_image source;
  source.width = 300;
  source.height = 2;
  for (int i = 0; i < 600; ++i) {
    int32_t color = i % 3 == 0 ? 0x102030 : i % 3 == 1 ? 0xA0B0C0 : 0xFFFFFF;
    source.rgb.insert(source.rgb.end(),
                      {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                       static_cast<uint8_t>(color)});
  }
  // The palette comes out sorted by packed value, which is why the expected table below lists
  // 0x102030, 0xA0B0C0 and 0xFFFFFF in that order.
  auto image = rgb_to_picture(source);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->nb_color, 3);
  temp_dir dir;
  ASSERT_TRUE(save_gif(dir.file("layout.gif"), *image));
  bytes file = read_bytes(dir.file("layout.gif"));
  // Guards the slices below, which reach up to offset 792 and would run past the end of a shorter
  // file.
  ASSERT_GT(file.size(), 795u);
  bytes head(file.begin(), file.begin() + 13);
  // In 0xE7 the top bit announces a global table and the low three bits, 7, give its size as 2 to
  // the power 7 + 1, so 256 entries, even though the picture uses three colours.
  EXPECT_EQ(head, (bytes{'G', 'I', 'F', '8', '7', 'a', 44, 1, 2, 0, 0xE7, 0, 0}));
  bytes table(file.begin() + 13, file.begin() + 781);
  // The table is written at full length whatever the number of colours: the 253 unused entries are
  // expected as zeros.
  bytes expected_table(768, 0);
  bytes colours = {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0, 0xFF, 0xFF, 0xFF};
  std::copy(colours.begin(), colours.end(), expected_table.begin());
  EXPECT_EQ(table, expected_table);
  bytes descriptor(file.begin() + 781, file.begin() + 792);
  EXPECT_EQ(descriptor, (bytes{0x2C, 0, 0, 0, 0, 44, 1, 2, 0, 0, 8}));
  EXPECT_EQ(file[file.size() - 2], 0);
  EXPECT_EQ(file.back(), 0x3B);
}

/// The pictures every oracle test writes: small, wide, random and compressible.
std::vector<picture> sample_pictures() {
  // One generator with a fixed seed feeds the noise pictures in turn, so inserting or reordering a
  // noise call changes the pixels of those after it. The tests still hold, since they compare
  // against the picture itself, but a failure seen earlier may move.
  std::vector<picture> pictures;
  std::mt19937 random(2024);
  auto noise = [&](int width, int height, int values) {
    std::vector<uint8_t> data(static_cast<size_t>(width) * height);
    for (auto& value : data) value = static_cast<uint8_t>(random() % values);
    return ramp_picture(width, height, data);
  };
  pictures.push_back(ramp_picture(1, 1, {5}));
  pictures.push_back(ramp_picture(4, 1, {1, 1, 1, 1}));
  pictures.push_back(ramp_picture(1, 1, {0}));
  pictures.push_back(ramp_picture(2, 2, {0, 0, 0, 0}));  // keys of 0 end the probing
  pictures.push_back(noise(200, 100, 256));              // fills the string table several times
  pictures.push_back(noise(333, 77, 2));
  pictures.push_back(noise(64, 64, 16));
  std::vector<uint8_t> all_values;
  for (int repeat = 0; repeat < 40; ++repeat) {
    for (int value = 0; value < 256; ++value) all_values.push_back(static_cast<uint8_t>(value));
  }
  // Forty rows of 256 pixels, each counting from 0 to 255: every index value occurs, and whole
  // rows repeat.
  pictures.push_back(ramp_picture(256, 40, all_values));
  std::vector<uint8_t> smooth(500 * 300);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 500; ++x)
      smooth[y * 500 + x] = static_cast<uint8_t>((x / 7 + y / 5) & 0xFF);
  }
  pictures.push_back(ramp_picture(500, 300, smooth));
  pictures.push_back(ramp_picture(1000, 40, std::vector<uint8_t>(40000, 0)));  // long runs of 0
  return pictures;
}

// The strictest round trip, with a decoder that shares nothing with load_gif. It compares palette
// indices rather than colours, so a writer that renumbered the palette while keeping the colours
// right would still fail.
TEST(SaveGif, GiflibReadsEveryPictureToTheSameIndicesAndTable) {
  if (!gif_fixtures::have_giflib())
    GTEST_SKIP() << "giflib not found at build time: oracle skipped";
  temp_dir dir;
  int number = 0;
  for (const picture& image : sample_pictures()) {
    SCOPED_TRACE("picture " + std::to_string(number) + ": " + std::to_string(image.width) + "x" +
                 std::to_string(image.height));
    std::string path = dir.file("p" + std::to_string(number++) + ".gif");
    ASSERT_TRUE(save_gif(path, image));
    auto read = gif_fixtures::giflib_read(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, image.width);
    EXPECT_EQ(read->height, image.height);
    EXPECT_EQ(read->indices, image.data);
    // Must stop the test on failure, as the loop below indexes 256 entries. They are compared in
    // full, unused ones included.
    ASSERT_EQ(read->table.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(read->table[i], (gif_fixtures::rgb{static_cast<uint8_t>(image.red[i]),
                                                   static_cast<uint8_t>(image.green[i]),
                                                   static_cast<uint8_t>(image.blue[i])}))
          << i;
    }
  }
}

// Runs even where giflib is absent. load_gif returns colours instead of indices, so each pixel is
// looked up in the source palette first. One path serves all pictures, so each save also replaces
// the file before it.
TEST(SaveGif, LoadGifReadsEveryPictureBack) {
  temp_dir dir;
  for (const picture& image : sample_pictures()) {
    std::string path = dir.file("back.gif");
    ASSERT_TRUE(save_gif(path, image));
    auto read = load_gif(path);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->complete);
    ASSERT_EQ(read->width, image.width);
    ASSERT_EQ(read->height, image.height);
    for (size_t i = 0; i < image.data.size(); ++i) {
      uint8_t index = image.data[i];
      ASSERT_EQ(read->rgb[i * 3], image.red[index]) << i;
      ASSERT_EQ(read->rgb[i * 3 + 1], image.green[index]) << i;
      ASSERT_EQ(read->rgb[i * 3 + 2], image.blue[index]) << i;
    }
  }
}

// The format allows 255 bytes in a sub-block, yet this writer stops at 254. A change to 255 would
// still be readable but would alter the bytes of larger files, which the fingerprint test also
// pins.
TEST(SaveGif, SubBlocksHoldAtMost254BytesAndOnlyTheLastIsShorter) {
  temp_dir dir;
  for (const picture& image : sample_pictures()) {
    ASSERT_TRUE(save_gif(dir.file("blocks.gif"), image));
    bytes file = read_bytes(dir.file("blocks.gif"));
    std::vector<int> sizes;
    // Offset 791 holds the minimum code size, so 792 is the length byte of the first sub-block.
    // Each step skips that length plus the length byte itself until the zero length that ends the
    // data.
    size_t at = 792;
    while (at < file.size() && file[at] != 0) {
      sizes.push_back(file[at]);
      at += file[at] + 1;
    }
    // Exactly two bytes may remain: the zero-length block and the trailer. This also catches a
    // chain of lengths that runs past the end of the file.
    ASSERT_EQ(at + 2, file.size());
    ASSERT_FALSE(sizes.empty());
    for (size_t i = 0; i + 1 < sizes.size(); ++i) ASSERT_EQ(sizes[i], 254);
    EXPECT_GE(sizes.back(), 1);
    EXPECT_LE(sizes.back(), 254);
  }
}

// Covers both sides zero and each side zero alone, since a check on one side would miss the other.
// The two nine-bit codes 256 and 257 take 18 bits, 0x20300, which is why the sub-block holds three
// bytes.
TEST(SaveGif, APictureWithoutPixelsStillGivesAWellFormedFile) {
  temp_dir dir;
  for (auto [width, height] : {std::pair{0, 0}, {0, 5}, {7, 0}}) {
    picture image = ramp_picture(width, height, {});
    ASSERT_TRUE(save_gif(dir.file("empty.gif"), image));
    bytes file = read_bytes(dir.file("empty.gif"));
    // A clear code straight followed by the end code.
    EXPECT_EQ(image_data(file), (bytes{8, 3, 0x00, 0x03, 0x02, 0x00, 0x3B}));
    // Offsets 6 and 8 are the low bytes of the screen width and height; the sizes here are below
    // 256, so those bytes hold the full value.
    EXPECT_EQ(file[6], width);
    EXPECT_EQ(file[8], height);
    // The reader refuses a picture without pixels, as it refuses any with a zero size.
    EXPECT_FALSE(load_gif(dir.file("empty.gif")));
  }
}

/// The reason save_gif gives for not writing `path`; empty when it wrote it.
std::string refusal(const std::string& path, const picture& image) {
  // Because success maps to an empty string, comparing the result with a message fails both for a
  // wrong reason and for a save that went through.
  const outcome<void> saved = save_gif(path, image);
  return saved ? std::string() : saved.error();
}

// The refusals share one directory, so that the listing at the end can prove that none of them
// left a partial or temporary file. A new refusal case belongs before that listing.
TEST(SaveGif, FailsWithoutLeavingAFileAndSaysWhy) {
  temp_dir dir;
  picture image = ramp_picture(2, 1, {1, 2});
  EXPECT_EQ(refusal(dir.file("missing/x.gif"), image), "no temporary file can be made beside it");
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

  std::filesystem::create_directory(dir.file("folder.gif"));
  EXPECT_EQ(refusal(dir.file("folder.gif"), image), "not a regular file");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.gif")));
  // Something that is not a file is never replaced by one.
  ASSERT_EQ(mkfifo(dir.file("pipe.gif").c_str(), 0600), 0);
  // The type has to be checked before an ordinary open for writing, which would wait on a pipe
  // that has no reader: the test would then hang instead of failing.
  EXPECT_EQ(refusal(dir.file("pipe.gif"), image), "not a regular file");
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("pipe.gif")));

  // 65536 is the first size that no longer fits the 16-bit width field; its low 16 bits would read
  // as 0.
  picture too_wide = ramp_picture(65536, 1, std::vector<uint8_t>(65536, 0));
  EXPECT_EQ(refusal(dir.file("wide.gif"), too_wide),
            "the picture is more than 65535 pixels a side");
  picture short_data = ramp_picture(4, 4, {1, 2, 3});
  EXPECT_EQ(refusal(dir.file("short.gif"), short_data),
            "the picture holds fewer pixels than its size");

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.gif", "pipe.gif"}));
}

// Replacing a file by renaming another over it needs write access to the directory, not to the
// file. The read-only case therefore has to be refused by a deliberate check.
TEST(SaveGif, ReplacesAWritableFileButNotAReadOnlyOne) {
  temp_dir dir;
  picture image = ramp_picture(1, 1, {5});
  tavik_test::write_text(dir.file("old.gif"), "old");
  ASSERT_TRUE(save_gif(dir.file("old.gif"), image));
  EXPECT_EQ(read_bytes(dir.file("old.gif")).size(), 799u);

  tavik_test::write_text(dir.file("locked.gif"), "keep");
  std::filesystem::permissions(dir.file("locked.gif"), std::filesystem::perms::owner_read);
  // Opening for append tests the right to write without truncating "keep". Privileged users pass
  // this probe, and for them the refusal below cannot be expected.
  if (std::FILE* probe = std::fopen(dir.file("locked.gif").c_str(), "ab")) {
    std::fclose(probe);
    GTEST_SKIP() << "running with rights that ignore file permissions";
  }
  EXPECT_EQ(refusal(dir.file("locked.gif"), image), "the file is closed to writing");
  EXPECT_EQ(tavik_test::read_text(dir.file("locked.gif")), "keep");
}

// The random pixels hardly compress: 90,000 of them take far more than 4096 bytes, so the limit is
// hit after part of the output has been written.
TEST(SaveGif, AWriteThatFailsMidwaySaysSoAndKeepsTheOldFile) {
  temp_dir dir;
  std::mt19937 random(5);
  std::vector<uint8_t> noise(300 * 300);
  for (auto& value : noise) value = static_cast<uint8_t>(random());
  picture image = ramp_picture(300, 300, noise);
  tavik_test::write_text(dir.file("target.gif"), "previous");

  // A file size limit makes the writes past 4 KB fail as a full disk would.
  struct sigaction ignore {
  }, previous{};
  // By default SIGXFSZ ends the process. With it ignored, the write returns an error that save_gif
  // can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // Starts from the old limits and lowers the soft one alone; the hard limit stays as it was, so
  // the soft one can be raised again afterwards.
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for the whole process, so just this call runs under it. The result is kept and
  // checked after both settings are restored, since a failure message might itself be written to a
  // file.
  const std::string result = refusal(dir.file("target.gif"), image);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(result, "not every byte could be written");
  EXPECT_EQ(tavik_test::read_text(dir.file("target.gif")), "previous");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  // The one entry is target.gif itself.
  EXPECT_EQ(files, 1) << "the partial file was left behind";
}

}  // namespace

namespace {

// The table below was made starting from this number rather than the offset basis.
constexpr uint64_t FINGERPRINT_START = 1469598103934665603ull;

// The start value feeds into the result of each hash, so the fingerprints below match with this
// start alone.
uint64_t fnv1a(const bytes& data) { return fnv1a_hash(data, FINGERPRINT_START); }

TEST(SaveGif, BytesStayThoseOfTheEncoderAsFirstWritten) {
  // Fingerprints of files from the first, plainest form of the encoder (one byte at a
  // time, separate key and code tables): any faster form must write the very same bytes,
  // the probing quirks of keys 0 included.
  struct fingerprint {
    const char* name;
    // Compared apart from the hash: a wrong size points to different codes or blocks, while an
    // equal size with a wrong hash points to changed bytes within the same layout.
    size_t size;
    uint64_t hash;
  };
  const fingerprint expected[] = {
      {"noise", 30508, 0xbbe28ee85f867760ull},
      {"all zero", 1032, 0xf901f24ecd34a67dull},
      {"bands", 4661, 0x81d02c11b9be37ecull},
      {"mostly zero", 6468, 0x9bf2b12b91422fb5ull},
  };
  temp_dir dir;
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(expected[kind].name);
    // Seeded anew for each kind, so a picture does not depend on how many numbers the kinds before
    // it drew.
    std::mt19937 random(77);
    picture image;
    image.width = 211;
    image.height = 103;
    image.nb_color = 256;
    for (int i = 0; i < 256; ++i) {
      image.red[i] = i;
      // Wraps to stay within a byte: entry 52 gives 260, stored as 4.
      image.green[i] = (i * 5) & 0xFF;
      image.blue[i] = 255 - i;
    }
    image.data.resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < image.data.size(); ++i) {
      int x = static_cast<int>(i % image.width), y = static_cast<int>(i / image.width);
      // The order and number of draws are part of the fingerprint. In the last kind a second
      // number is drawn just when the first is divisible by 3, so about two thirds of the pixels
      // are 0 at once and the rest fall in 0 to 7.
      image.data[i] = static_cast<uint8_t>(kind == 0      ? random() & 0xFF
                                           : kind == 1    ? 0
                                           : kind == 2    ? (x / 9 + y / 4) & 0xFF
                                           : random() % 3 ? 0
                                                          : random() & 7);
    }
    ASSERT_TRUE(save_gif(dir.file("print.gif"), image));
    bytes file = read_bytes(dir.file("print.gif"));
    EXPECT_EQ(file.size(), expected[kind].size);
    EXPECT_EQ(fnv1a(file), expected[kind].hash);
  }
}

}  // namespace

namespace {

// Renaming a finished file over the given path would replace the link itself, and a new file would
// get default permissions. So the link must be resolved first and the old permissions carried
// over.
TEST(SaveGif, WritesThroughALinkAndKeepsTheReplacedFilesPermissions) {
  namespace fs = std::filesystem;
  temp_dir dir;
  picture image = ramp_picture(1, 1, {5});
  tavik_test::write_text(dir.file("private.gif"), "old");
  fs::permissions(dir.file("private.gif"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(dir.file("private.gif"), dir.file("link.gif"));
  ASSERT_TRUE(save_gif(dir.file("link.gif"), image));
  EXPECT_TRUE(fs::is_symlink(dir.file("link.gif")));
  EXPECT_EQ(read_bytes(dir.file("private.gif")).size(), 799u);
  EXPECT_EQ(fs::status(dir.file("private.gif")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A temporary file that happens to bear the first name tried is left alone.
  tavik_test::write_text(dir.file(".tavik0.tmp"), "someone's");
  ASSERT_TRUE(save_gif(dir.file("new.gif"), image));
  EXPECT_EQ(tavik_test::read_text(dir.file(".tavik0.tmp")), "someone's");
  EXPECT_EQ(read_bytes(dir.file("new.gif")).size(), 799u);
  // The second candidate name must not remain once the save is done.
  EXPECT_FALSE(fs::exists(dir.file(".tavik1.tmp")));
}

// A temporary name built by adding to the target's name would pass 255 characters and be rejected,
// so it must not grow with the target's name.
TEST(SaveGif, WritesANameAtTheFileSystemsLengthLimit) {
  namespace fs = std::filesystem;
  temp_dir dir;
  picture image = ramp_picture(1, 1, {5});
  const std::string longest = std::string(251, 'n') + ".gif";  // 255 characters
  ASSERT_TRUE(save_gif(dir.file(longest), image));
  EXPECT_EQ(read_bytes(dir.file(longest)).size(), 799u);
  // Counts the directory entries by walking to the end iterator; one means that the temporary file
  // is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
