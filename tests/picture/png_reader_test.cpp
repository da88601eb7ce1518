// The PNG reader on files libspng's encoder writes (every colour type, bit depth and
// interlacing), the transparency rules of the screen, and damaged files built by hand.

#include "picture/png_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/png_fixtures.h"

namespace {

using png_fixtures::bytes;
using png_fixtures::color_type;
using png_fixtures::encode_png;
using png_fixtures::png_parts;

// Its three bytes all differ, so a swap of channels shows in the flattened pixels.
constexpr int32_t BACKGROUND = 0xABCDEF;

// The limit defaults to the GIF bound. The boundary test passes its own limit to place it exactly
// at the picture's size.
outcome<png_picture> read(const bytes& png, size_t max_pixels = GIF_MAX_PIXELS) {
  return read_png(png.data(), png.size(), max_pixels);
}

/// An 8-bit value of a sample, as the format scales it: low depths by the exact ratio.
uint8_t scaled(uint16_t sample, int bit_depth) {
  // The division drops the remainder, which suits the values random_sample makes: high * 257 + 55
  // gives back high. It is not a general high-byte rule, since 0x1210 / 257 is 17, not 0x12.
  if (bit_depth == 16) return static_cast<uint8_t>(sample / 257);
  // The largest samples 1, 3, 15 and 255 all divide 255, so nothing is rounded: at depth 2 a
  // sample of 2 gives 510 / 3 = 170.
  return static_cast<uint8_t>(sample * 255 / ((1 << bit_depth) - 1));
}

/// A random sample that has the same 8-bit value whether a decoder keeps the high byte or
/// rounds, but whose two bytes differ, so that a swap of them shows.
uint16_t random_sample(std::mt19937& random, int bit_depth) {
  // The result stays below 2^depth, so an index drawn here always fits the full table that
  // random_parts builds.
  if (bit_depth < 16) return static_cast<uint16_t>(random() % (1u << bit_depth));
  uint32_t high = random() % 256;
  // The added part is at most 127, under half of 257, so rounding still gives `high`. It also
  // stays within 255 - high, so that the low byte never carries: with high = 200 the room is 55
  // and the largest sample is 0xC8FF.
  uint32_t low_room = std::min<uint32_t>(127, 255 - high);
  return static_cast<uint16_t>(high * 257 + random() % (low_room + 1));
}

/// The RGBA bytes the parts describe, worked out from the samples without any decoder.
bytes expected_rgba(const png_parts& parts) {
  const int channels = png_fixtures::channels_of(parts.type);
  // Widened before multiplying, so the product is not formed in 32 bits.
  const size_t nb_pixel = size_t{parts.width} * parts.height;
  bytes rgba;
  for (size_t i = 0; i < nb_pixel; ++i) {
    // Samples lie row by row with the channels of a pixel side by side, so pixel i begins at i *
    // channels.
    const uint16_t* sample = &parts.samples[i * channels];
    const int depth = parts.bit_depth;
    switch (parts.type) {
      case png_fixtures::grey:
      case png_fixtures::grey_alpha: {
        uint8_t level = scaled(sample[0], depth);
        uint8_t alpha = parts.type == png_fixtures::grey_alpha ? scaled(sample[1], depth) : 255;
        // The key is compared with the raw sample, before scaling. At 16 bits 0x1234 and 0x1210
        // both show as 0x12, yet they are different keys.
        if (parts.trns_key && sample[0] == (*parts.trns_key)[0]) alpha = 0;
        rgba.insert(rgba.end(), {level, level, level, alpha});
        break;
      }
      case png_fixtures::truecolor:
      case png_fixtures::truecolor_alpha: {
        uint8_t alpha =
            parts.type == png_fixtures::truecolor_alpha ? scaled(sample[3], depth) : 255;
        // All three channels must equal the key; a pixel that shares two of them stays opaque.
        if (parts.trns_key && sample[0] == (*parts.trns_key)[0] &&
            sample[1] == (*parts.trns_key)[1] && sample[2] == (*parts.trns_key)[2]) {
          alpha = 0;
        }
        rgba.insert(rgba.end(), {scaled(sample[0], depth), scaled(sample[1], depth),
                                 scaled(sample[2], depth), alpha});
        break;
      }
      case png_fixtures::indexed: {
        // at() throws on an index past the table, so parts with such an index cannot be given to
        // this function.
        const auto& entry = parts.palette.at(sample[0]);
        // The alpha list may be shorter than the colour table, and entries past its end count as
        // opaque.
        uint8_t alpha =
            sample[0] < parts.palette_alpha.size() ? parts.palette_alpha[sample[0]] : 255;
        rgba.insert(rgba.end(), {entry[0], entry[1], entry[2], alpha});
        break;
      }
    }
  }
  return rgba;
}

/// Random parts of the given kind; an indexed PNG gets a table as large as its depth allows.
png_parts random_parts(std::mt19937& random, color_type type, int bit_depth, uint32_t width,
                       uint32_t height, bool interlaced) {
  png_parts parts;
  parts.width = width;
  parts.height = height;
  parts.bit_depth = static_cast<uint8_t>(bit_depth);
  parts.type = type;
  parts.interlaced = interlaced;
  size_t count = size_t{width} * height * png_fixtures::channels_of(type);
  // Samples are drawn before the table, from the caller's generator. Changing the order or number
  // of draws changes this picture and those made after it from the same generator.
  for (size_t i = 0; i < count; ++i) parts.samples.push_back(random_sample(random, bit_depth));
  if (type == png_fixtures::indexed) {
    // A table of 2^depth entries leaves no index out of range. With a shorter one, a random index
    // could make the reader refuse the file.
    for (int i = 0; i < (1 << bit_depth); ++i) {
      parts.palette.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                               static_cast<uint8_t>(random())});
    }
  }
  return parts;
}

struct kind_case {
  color_type type;
  int bit_depth;
};

TEST(PngReader, EveryColourTypeAndDepthDecodesToTheSamplesScaledToEightBits) {
  // These are the fifteen pairs of colour type and depth that PNG allows. With three sizes and two
  // interlacing modes they make 90 pictures.
  const kind_case kinds[] = {
      {png_fixtures::grey, 1},
      {png_fixtures::grey, 2},
      {png_fixtures::grey, 4},
      {png_fixtures::grey, 8},
      {png_fixtures::grey, 16},
      {png_fixtures::grey_alpha, 8},
      {png_fixtures::grey_alpha, 16},
      {png_fixtures::truecolor, 8},
      {png_fixtures::truecolor, 16},
      {png_fixtures::truecolor_alpha, 8},
      {png_fixtures::truecolor_alpha, 16},
      {png_fixtures::indexed, 1},
      {png_fixtures::indexed, 2},
      {png_fixtures::indexed, 4},
      {png_fixtures::indexed, 8},
  };
  // A fixed seed gives the same samples on each run, so a failure can be repeated. The generator
  // carries on from case to case, so a new case in the middle changes the pictures after it.
  std::mt19937 random(16);
  for (const kind_case& kind : kinds) {
    // Odd sizes leave part of a byte at each row's end and some Adam7 passes empty.
    for (auto [width, height] : {std::pair{1u, 1u}, std::pair{13u, 7u}, std::pair{3u, 17u}}) {
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE("type " + std::to_string(kind.type) + ", depth " +
                     std::to_string(kind.bit_depth) + ", " + std::to_string(width) + " x " +
                     std::to_string(height) + (interlaced ? ", interlaced" : ""));
        png_parts parts =
            random_parts(random, kind.type, kind.bit_depth, width, height, interlaced);
        bytes png = encode_png(parts);
        // An empty file is caught here, so that a failed encoding is not taken for a fault of the
        // reader.
        ASSERT_FALSE(png.empty());
        outcome<png_picture> result = read(png);
        // A fatal check, because the lines below look inside the result.
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->image.width, static_cast<int32_t>(width));
        EXPECT_EQ(result->image.height, static_cast<int32_t>(height));
        EXPECT_EQ(result->image.rgba, expected_rgba(parts));
        // The table must be reported for indexed pictures and be absent for the other types.
        EXPECT_EQ(result->palette.has_value(), kind.type == png_fixtures::indexed);
      }
    }
  }
}

TEST(PngReader, AStripAsLongAsARealSheetDecodes) {
  std::mt19937 random(4686);
  // At 4 bits a row takes 16 bytes and its filter byte, so 4686 rows inflate to 79662 bytes, more
  // than deflate's 32 KB window.
  png_parts parts = random_parts(random, png_fixtures::indexed, 4, 32, 4686, false);
  outcome<png_picture> result = read(encode_png(parts));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->image.rgba, expected_rgba(parts));
}

TEST(PngReader, AnIndexedPngGivesItsWholeTableInFileOrderWithTheAlphaOfItsEntries) {
  png_parts parts;
  parts.width = 2;
  parts.type = png_fixtures::indexed;
  // Two samples at width 2 make one row. The pixels use entries 2 and 0, in that order, so a table
  // rebuilt from the pixels would differ from the file's.
  parts.samples = {2, 0};
  // The table holds an entry no pixel uses, and tRNS covers only its first two entries.
  parts.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {0, 0, 0}};
  parts.palette_alpha = {0, 128};
  outcome<png_picture> result = read(encode_png(parts));
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(result->palette);
  const png_palette& palette = *result->palette;
  // Fatal, since the loop below reads entries 0 to 3.
  ASSERT_EQ(palette.nb_color, 4);
  // Entry 0 is fully transparent but keeps its colour 10, 20, 30. Entries 2 and 3 have no alpha in
  // the file and so read as 255.
  const int expected[4][4] = {
      {10, 20, 30, 0}, {40, 50, 60, 128}, {70, 80, 90, 255}, {0, 0, 0, 255}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(palette.red[i], expected[i][0]);
    EXPECT_EQ(palette.green[i], expected[i][1]);
    EXPECT_EQ(palette.blue[i], expected[i][2]);
    EXPECT_EQ(palette.alpha[i], expected[i][3]);
  }
}

TEST(PngReader, ATrueColourPngWithASuggestedTableReportsNoColourTable) {
  png_parts parts;
  parts.type = png_fixtures::truecolor;
  parts.samples = {1, 2, 3};
  // In a truecolour PNG the table is only a hint for screens with few colours. It holds the
  // pixel's exact colour here, and must still not make the picture count as indexed.
  parts.palette = {{1, 2, 3}};
  outcome<png_picture> result = read(encode_png(parts));
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(result->palette);
}

// One picture with its flattened pixels, three bytes each in row order, and the flag that tells
// whether the background was used.
struct transparency_case {
  const char* name;
  png_parts parts;
  bytes expected_rgb;  // with the background 0xABCDEF where a pixel is transparent
  bool has_transparent;
};

png_parts parts_of(color_type type, int bit_depth, uint32_t width, std::vector<uint16_t> samples) {
  png_parts parts;
  parts.type = type;
  parts.bit_depth = static_cast<uint8_t>(bit_depth);
  parts.width = width;
  // The height follows from the samples: 8 grey and alpha samples at width 2 give 8 / 2 / 2 = 2
  // rows. The width must not be zero and the samples must fill whole rows. This has to come before
  // the move below, which takes the samples away.
  parts.height = static_cast<uint32_t>(samples.size() / png_fixtures::channels_of(type) / width);
  parts.samples = std::move(samples);
  return parts;
}

// Takes the parts by value and returns them, so that calls can be nested in the tables of cases. A
// grey picture uses the first of the three key values.
png_parts with_key(png_parts parts, std::array<uint16_t, 3> key) {
  parts.trns_key = key;
  return parts;
}

png_parts with_palette(png_parts parts, std::vector<std::array<uint8_t, 3>> palette,
                       bytes palette_alpha) {
  parts.palette = std::move(palette);
  parts.palette_alpha = std::move(palette_alpha);
  return parts;
}

TEST(PngFlatten, FullyTransparentPixelsTakeTheBackgroundAndOpaqueOnesKeepTheirColour) {
  // The expected pixels are written by hand, not taken from expected_rgba. The flag depends on the
  // pixels, not on the kind of file: an RGBA picture with every pixel opaque, or a key that no
  // pixel has, expects false.
  const transparency_case cases[] = {
      {"RGBA 8", parts_of(png_fixtures::truecolor_alpha, 8, 3, {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255}),
       {1, 2, 3, 0xAB, 0xCD, 0xEF, 7, 8, 9}, true},
      {"RGBA 16", parts_of(png_fixtures::truecolor_alpha, 16, 2, {257, 514, 771, 0, 0, 0, 0, 65535}),
       {0xAB, 0xCD, 0xEF, 0, 0, 0}, true},
      {"grey and alpha 8", parts_of(png_fixtures::grey_alpha, 8, 2, {50, 0, 60, 255}),
       {0xAB, 0xCD, 0xEF, 60, 60, 60}, true},
      {"RGBA, every pixel opaque", parts_of(png_fixtures::truecolor_alpha, 8, 1, {1, 2, 3, 255}),
       {1, 2, 3}, false},
      {"grey 8, tRNS colour", with_key(parts_of(png_fixtures::grey, 8, 3, {7, 77, 7}), {77, 0, 0}),
       {7, 7, 7, 0xAB, 0xCD, 0xEF, 7, 7, 7}, true},
      {"grey 2, tRNS colour", with_key(parts_of(png_fixtures::grey, 2, 3, {1, 2, 3}), {2, 0, 0}),
       {85, 85, 85, 0xAB, 0xCD, 0xEF, 255, 255, 255}, true},
      // The second pixel has the key's high byte but not its low one: it stays opaque.
      {"grey 16, tRNS colour on all 16 bits",
       with_key(parts_of(png_fixtures::grey, 16, 2, {0x1234, 0x1210}), {0x1234, 0, 0}),
       {0xAB, 0xCD, 0xEF, 0x12, 0x12, 0x12}, true},
      {"RGB 8, tRNS colour",
       with_key(parts_of(png_fixtures::truecolor, 8, 3, {1, 2, 3, 1, 2, 4, 3, 2, 1}), {1, 2, 3}),
       {0xAB, 0xCD, 0xEF, 1, 2, 4, 3, 2, 1}, true},
      {"RGB 16, tRNS colour",
       with_key(parts_of(png_fixtures::truecolor, 16, 2, {0x0A00, 0x0B00, 0x0C00, 0x0A00, 0x0B00, 0x0C01}),
                {0x0A00, 0x0B00, 0x0C00}),
       {0xAB, 0xCD, 0xEF, 0x0A, 0x0B, 0x0C}, true},
      {"RGB 8, tRNS colour that no pixel has",
       with_key(parts_of(png_fixtures::truecolor, 8, 1, {1, 2, 3}), {3, 2, 1}), {1, 2, 3}, false},
      // Entries beyond the end of tRNS are opaque.
      {"palette 2, tRNS entries",
       with_palette(parts_of(png_fixtures::indexed, 2, 3, {0, 1, 2}), {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {255, 0}),
       {1, 1, 1, 0xAB, 0xCD, 0xEF, 3, 3, 3}, true},
      {"palette 8, interlaced, tRNS entries",
       [] {
         // Six samples at width 3 make two rows. The single alpha value makes index 0 transparent
         // and leaves index 1 opaque.
         png_parts parts = with_palette(parts_of(png_fixtures::indexed, 8, 3, {1, 0, 1, 0, 0, 1}),
                                        {{9, 8, 7}, {6, 5, 4}}, {0});
         // Adam7 sends (2, 0) in pass 4, (1, 0) in pass 6 and row 1 in pass 7, so the pixels must
         // be put back in row order before flattening.
         parts.interlaced = true;
         return parts;
       }(),
       {6, 5, 4, 0xAB, 0xCD, 0xEF, 6, 5, 4, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF, 6, 5, 4}, true},
  };
  for (const transparency_case& test : cases) {
    SCOPED_TRACE(test.name);
    outcome<png_picture> decoded = read(encode_png(test.parts));
    ASSERT_TRUE(decoded) << decoded.error();
    outcome<flat_image, flatten_failure> flat = flatten_rgba(decoded->image, BACKGROUND);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->image.width, static_cast<int32_t>(test.parts.width));
    EXPECT_EQ(flat->image.height, static_cast<int32_t>(test.parts.height));
    EXPECT_EQ(flat->image.rgb, test.expected_rgb);
    EXPECT_EQ(flat->has_transparent, test.has_transparent);
  }
}

// A picture that must be refused, and the place of the pixel that the failure must name.
struct partly_case {
  const char* name;
  png_parts parts;
  partly_transparent_pixel first;
};

/// An RGBA picture of opaque grey with the given alpha values set at the given places.
png_parts rgba_with_alphas(uint32_t width, uint32_t height, int bit_depth,
                           std::vector<std::tuple<uint32_t, uint32_t, uint16_t>> alphas) {
  png_parts parts;
  parts.type = png_fixtures::truecolor_alpha;
  parts.bit_depth = static_cast<uint8_t>(bit_depth);
  parts.width = width;
  parts.height = height;
  // Full opacity is the largest sample of the depth; 255 in a 16-bit picture would be almost
  // clear.
  uint16_t opaque = bit_depth == 16 ? 65535 : 255;
  for (uint32_t i = 0; i < width * height; ++i)
    parts.samples.insert(parts.samples.end(), {9, 9, 9, opaque});
  // Alpha is the fourth of a pixel's samples: (3, 4) at width 5 is (4 * 5 + 3) * 4 + 3 = 95. The
  // place is not checked, so it must lie inside the picture.
  for (auto [x, y, alpha] : alphas) parts.samples[(y * width + x) * 4 + 3] = alpha;
  return parts;
}

TEST(PngFlatten, APartlyTransparentPixelRefusesThePictureAndTheFirstInRowOrderIsNamed) {
  // A search down the columns would meet (0, 1) first; one along the rows meets (7, 0).
  png_parts interlaced = rgba_with_alphas(8, 8, 8, {{0, 1, 100}, {7, 0, 100}});
  // Adam7 decodes (0, 1) in a later pass than (7, 0): the order named is still the rows'.
  interlaced.interlaced = true;
  // Alphas 1 and 254 are the nearest neighbours of the two accepted values, 0 and 255. Fully
  // transparent pixels may stand before the refused one without being named, as (0, 0) does in the
  // third case.
  const partly_case cases[] = {
      {"alpha 1", rgba_with_alphas(5, 6, 8, {{3, 4, 1}}), {3, 4}},
      {"alpha 254", rgba_with_alphas(5, 6, 8, {{0, 5, 254}}), {0, 5}},
      {"alpha 254 beside transparent pixels",
       rgba_with_alphas(5, 6, 8, {{0, 0, 0}, {4, 2, 254}, {1, 3, 0}}),
       {4, 2}},
      {"two rows: the upper one first",
       rgba_with_alphas(5, 6, 8, {{1, 4, 128}, {4, 1, 128}}),
       {4, 1}},
      {"one row: the left one first", rgba_with_alphas(5, 6, 8, {{4, 2, 7}, {2, 2, 7}}), {2, 2}},
      {"RGBA 16 at half", rgba_with_alphas(3, 2, 16, {{2, 1, 0x8000}}), {2, 1}},
      {"interlaced", interlaced, {7, 0}},
      {"grey and alpha",
       parts_of(png_fixtures::grey_alpha, 8, 2, {5, 255, 5, 255, 5, 200, 5, 0}),
       {0, 1}},
      {"palette entry half transparent",
       with_palette(parts_of(png_fixtures::indexed, 8, 2, {0, 0, 0, 1}), {{1, 2, 3}, {4, 5, 6}},
                    {255, 128}),
       {1, 1}},
  };
  for (const partly_case& test : cases) {
    SCOPED_TRACE(test.name);
    outcome<png_picture> decoded = read(encode_png(test.parts));
    // Decoding must succeed: partial transparency is refused by flatten_rgba, not by the reader.
    ASSERT_TRUE(decoded) << decoded.error();
    outcome<flat_image, flatten_failure> flat = flatten_rgba(decoded->image, BACKGROUND);
    ASSERT_FALSE(flat);
    // Checked before the place is read, because a failure need not carry a pixel.
    ASSERT_TRUE(flat.error().partly_transparent);
    EXPECT_EQ(flat.error().partly_transparent->x, test.first.x);
    EXPECT_EQ(flat.error().partly_transparent->y, test.first.y);
  }
}

TEST(PngSignature, OnlyTheEightBytesOfThePngSignatureCount) {
  const bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(is_png(signature.data(), signature.size()));
  bytes longer = signature;
  longer.push_back(0);
  EXPECT_TRUE(is_png(longer.data(), longer.size()));
  // All eight bytes are in the buffer, but the stated length of 7 must decide.
  EXPECT_FALSE(is_png(signature.data(), 7));
  EXPECT_FALSE(is_png(nullptr, 0));
  // Eight bytes long, so it is the content that is refused and not the length.
  const bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0};
  EXPECT_FALSE(is_png(gif.data(), gif.size()));
  for (size_t i = 0; i < signature.size(); ++i) {
    // A fresh copy each round, so that exactly one byte is wrong and every position is shown to
    // count.
    bytes changed = signature;
    changed[i] ^= 0x20;  // the case of a letter, or the bit a text-mode transfer would touch
    EXPECT_FALSE(is_png(changed.data(), changed.size())) << "byte " << i;
  }
}

// A named file. The same type serves the files that must be refused and, in the last test, those
// that must decode.
struct damage_case {
  const char* name;
  bytes png;
};

bytes good_png() {
  // The generator starts anew on each call, so every call returns the same bytes. The last test
  // relies on this when it compares pictures from separate calls.
  std::mt19937 random(3);
  return encode_png(random_parts(random, png_fixtures::truecolor, 8, 6, 4, false));
}

bytes cut(bytes png, size_t size) {
  // The size must not pass the file's length, or resize would append zeros instead of cutting.
  png.resize(size);
  return png;
}

bytes flipped(bytes png, size_t at) {
  png.at(at) ^= 0x01;
  return png;
}

bytes sized(uint32_t width, uint32_t height) {
  bytes png = good_png();
  // Only the header is given the new size; the image data remains that of 6 x 4 pixels.
  png_fixtures::set_header_size(png, width, height);
  return png;
}

bytes with_chunk_before_idat(const std::string& type, const bytes& data) {
  bytes png = good_png();
  bytes chunk = png_fixtures::make_chunk(type, data);
  // find_chunk gives the offset of a chunk's length field, its first byte, so the new chunk lands
  // between two whole chunks.
  png.insert(png.begin() + png_fixtures::find_chunk(png, "IDAT"), chunk.begin(), chunk.end());
  return png;
}

bytes with_chunk_before_iend(const std::string& type, const bytes& data) {
  bytes png = good_png();
  bytes chunk = png_fixtures::make_chunk(type, data);
  png.insert(png.begin() + png_fixtures::find_chunk(png, "IEND"), chunk.begin(), chunk.end());
  return png;
}

/// The data of a tEXt chunk of the given size: a keyword, its zero, then text.
bytes text(size_t size) {
  // The keyword is the single letter before the zero at index 1, so the size must be at least 2.
  bytes data(size, 'a');
  data[1] = 0;
  return data;
}

TEST(PngReader, DamagedFilesAreRefusedWithAReason) {
  const bytes png = good_png();
  const size_t idat = png_fixtures::find_chunk(png, "IDAT");
  // The length is four bytes, high byte first. The lower two are enough here, as the picture
  // inflates to just 4 * 19 = 76 bytes.
  const size_t idat_length = (size_t{png[idat + 2]} << 8) | png[idat + 3];
  std::mt19937 random(5);
  png_parts bad_index = random_parts(random, png_fixtures::indexed, 4, 3, 2, false);
  // Five entries remain of sixteen, and the index 9 set below is past them whatever was drawn. The
  // table must not hold opaque black, which would make that index harmless.
  bad_index.palette.resize(5);
  bad_index.samples[4] = 9;
  // The offsets follow the PNG layout: 8 bytes of signature, then for each chunk 4 of length, 4 of
  // type, the data and 4 of CRC. The header's data is bytes 16 to 28, so 8 + 8 + 13 = 29 is its
  // first CRC byte and 8 + 8 + 3 = 19 the last byte of the width. Likewise idat + 8 + idat_length
  // is the first CRC byte of the image data.
  const damage_case cases[] = {
      {"no byte", {}},
      {"the signature alone", cut(png, 8)},
      {"a bad signature", flipped(png, 1)},
      {"cut inside the header", cut(png, 20)},
      {"cut inside the image data", cut(png, idat + 8 + idat_length / 2)},
      {"cut before the image data", cut(png, idat)},
      {"a bad header CRC", flipped(png, 8 + 8 + 13)},
      {"a bad image data CRC", flipped(png, idat + 8 + idat_length)},
      {"a header byte changed under its CRC", flipped(png, 8 + 8 + 3)},
      {"zero width", sized(0, 4)},
      {"zero height", sized(6, 0)},
      {"wider than a GIF can be", sized(PNG_MAX_SIDE + 1, 1)},
      {"taller than a GIF can be", sized(1, PNG_MAX_SIDE + 1)},
      {"more pixels than the limit", sized(PNG_MAX_SIDE, PNG_MAX_SIDE)},
      {"more pixels than it holds", sized(600, 400)},
      {"cut before the end chunk", cut(png, png_fixtures::find_chunk(png, "IEND"))},
      {"a bad end chunk CRC", flipped(png, png.size() - 1)},
      {"an unknown critical chunk", with_chunk_before_idat("ZXCV", {1, 2, 3})},
      {"an unknown critical chunk after the image", with_chunk_before_iend("ZXCV", {1})},
      {"a second header",
       with_chunk_before_idat("IHDR", bytes(png.begin() + 16, png.begin() + 29))},
      {"an index past the colour table", encode_png(bad_index)},
      {"a text chunk larger than the decoder may hold",
       with_chunk_before_idat("tEXt", text(17 << 20))},
  };
  for (const damage_case& test : cases) {
    SCOPED_TRACE(test.name);
    outcome<png_picture> result = read(test.png);
    ASSERT_FALSE(result);
    // Some reason must be given, but its wording is left open here.
    EXPECT_FALSE(result.error().empty());
  }
}

TEST(PngReader, AnIndexPastTheTableIsHarmlessWhenTheTableHoldsOpaqueBlack) {
  // The decoder draws such a pixel opaque black; only a table without that colour is harmed.
  png_parts parts =
      with_palette(parts_of(png_fixtures::indexed, 4, 3, {0, 7, 1}), {{5, 5, 5}, {0, 0, 0}}, {});
  outcome<png_picture> result = read(encode_png(parts));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->image.rgba, (bytes{5, 5, 5, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  // With black gone from the table, the decoder's black pixel matches no entry, and the index 7 of
  // the second pixel is refused by its place, (1, 0).
  parts.palette[1] = {1, 0, 0};
  outcome<png_picture> refused = read(encode_png(parts));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("(1, 0)"), std::string::npos) << refused.error();
}

TEST(PngReader, ThePixelLimitHoldsAtItsBoundary) {
  const bytes png = good_png();  // 6 x 4
  // The picture has 6 * 4 = 24 pixels: a limit equal to that is accepted, and one less is refused.
  EXPECT_TRUE(read(png, 24));
  outcome<png_picture> refused = read(png, 23);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("6 x 4"), std::string::npos) << refused.error();
}

TEST(PngReader, WhatTheFormatLetsADecoderPassOverIsReadPast) {
  const bytes png = good_png();
  bytes bad_ancillary = png_fixtures::make_chunk("tIME", {7, 234, 12, 30, 11, 0, 0});
  // The last byte belongs to the CRC, so the chunk's data and length stay right and only the
  // checksum fails.
  bad_ancillary.back() ^= 1;
  bytes with_bad_ancillary = png;
  // The offset is found in `png`, which is still identical to the copy being changed.
  with_bad_ancillary.insert(with_bad_ancillary.begin() + png_fixtures::find_chunk(png, "IDAT"),
                            bad_ancillary.begin(), bad_ancillary.end());
  bytes trailing = png;
  trailing.insert(trailing.end(), {1, 2, 3});
  // The case of a chunk type's first letter tells whether it may be skipped: zxCV is ancillary,
  // while ZXCV is critical and refused above. A megabyte of text passes here, where 17 megabytes
  // are refused.
  const damage_case cases[] = {
      {"an unknown ancillary chunk", with_chunk_before_idat("zxCV", {1, 2, 3})},
      {"an unknown ancillary chunk after the image", with_chunk_before_iend("zxCV", {1})},
      {"a text chunk of a megabyte", with_chunk_before_idat("tEXt", text(1 << 20))},
      {"an ancillary chunk with a bad CRC", with_bad_ancillary},
      {"bytes after the end", trailing},
  };
  outcome<png_picture> plain = read(png);
  ASSERT_TRUE(plain);
  for (const damage_case& test : cases) {
    SCOPED_TRACE(test.name);
    outcome<png_picture> result = read(test.png);
    ASSERT_TRUE(result) << result.error();
    // Passing over a chunk must not change the picture, so each file is held against the undamaged
    // one.
    EXPECT_EQ(result->image.rgba, plain->image.rgba);
  }
}

}  // namespace
