// The GIF reader: the file's blocks, the colour tables, the LZW decoder that turns
// the first image's data into palette indices, and the pass that turns those into
// red, green and blue rows, the only one that knows about interlacing.
//
// Every table has a fixed size and every index into it is kept inside by
// construction or by a named check, so that no file, however damaged, makes the
// reader touch memory outside its tables. Nothing is allocated while decoding: the
// buffer of indices is made before it, the picture's colours after it.

#include "picture/gif_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"

namespace {

/// The bytes of a GIF, taken from a file through a fixed buffer or straight from memory.
class gif_input {
 public:
  explicit gif_input(std::FILE* file) : file_(file) {}
  gif_input(const uint8_t* data, size_t size) : next_(data), end_(data + size) {}

  /// The next byte, or -1 at the end of the bytes.
  int read_byte() {
    if (next_ == end_ && !refill()) return -1;
    return *next_++;
  }

  /// Copies up to `count` bytes to `out`; gives how many there were.
  size_t read(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
      if (next_ == end_ && !refill()) break;
      size_t part = std::min(count - done, static_cast<size_t>(end_ - next_));
      std::memcpy(out + done, next_, part);
      next_ += part;
      done += part;
    }
    return done;
  }

  /// Passes over up to `count` bytes; gives how many there were.
  size_t skip(size_t count) {
    size_t done = 0;
    while (done < count) {
      if (next_ == end_ && !refill()) break;
      size_t part = std::min(count - done, static_cast<size_t>(end_ - next_));
      next_ += part;
      done += part;
    }
    return done;
  }

 private:
  bool refill() {
    if (file_ == nullptr) return false;
    size_t count = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    next_ = buffer_.data();
    end_ = next_ + count;
    return count > 0;
  }

  std::FILE* file_ = nullptr;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  std::array<uint8_t, 16384> buffer_;
};

/// A colour table: red, green and blue of each of 256 entries, and how many the file gave.
struct color_table {
  std::array<uint8_t, 256 * 3> rgb{};
  // An image without any table decodes through 256 black entries.
  int size = 256;
};

/// Reads a table of 2^(bits + 1) entries; false when the file holds fewer.
bool read_color_table(int bits, color_table& table, gif_input& input) {
  int count = 2 << (bits & 7);
  if (input.read(table.rgb.data(), static_cast<size_t>(count) * 3) <
      static_cast<size_t>(count) * 3) {
    return false;
  }
  table.size = count;
  return true;
}

/// Reads past an extension's data sub-blocks; stops quietly where the file ends.
void skip_extension(gif_input& input) {
  for (;;) {
    int count = input.read_byte();
    if (count <= 0) return;
    if (input.skip(static_cast<size_t>(count)) < static_cast<size_t>(count)) return;
  }
}

constexpr int MAX_CODES = 4096;  // codes are at most 12 bits wide
constexpr int MAX_WALK = 8192;   // the longest string walked through its prefixes

// Behind the last index of an image a string may run on: up to a whole string of the table
// (shorter than MAX_CODES pixels) and the 7 bytes that the last 8-byte store of its tail
// writes past its end.
constexpr size_t INDEX_SLACK = MAX_CODES + 8;

// For each code width, the first next free code that needs one bit more; at 12 bits, none.
constexpr std::array<unsigned, 13> WIDER_FROM = {1,   2,   4,   8,    16,   32,  64,
                                                 128, 256, 512, 1024, 2048, 8192};

// A code is read with one little-endian 8-byte load.
static_assert(std::endian::native == std::endian::little);

/// The image data, its sub-blocks gathered into one buffer a buffer's worth at a time, so
/// that reading a code never meets the end of a sub-block.
class data_gatherer {
 public:
  explicit data_gatherer(gif_input& input) : input_(input) {}

  /// The gathered bytes, followed by 8 bytes of padding for the last 8-byte load.
  const uint8_t* bytes() const { return bytes_.data(); }

  /// Moves the gathered bytes from `first` to `size` to the front, and gathers sub-blocks
  /// behind them until the buffer is full, the empty sub-block that ends the data comes or the
  /// file ends (a sub-block cut short still gives the bytes it holds); gives the bytes held.
  /// Out of line: it runs once a buffer, and the decoding loop's registers are for its codes.
  [[gnu::noinline]] size_t gather(size_t first, size_t size) {
    size -= first;
    std::memmove(bytes_.data(), bytes_.data() + first, size);
    while (!ended_ && size + 255 <= GATHERED_SIZE) {
      int count = input_.read_byte();
      size_t read = count > 0 ? input_.read(bytes_.data() + size, static_cast<size_t>(count)) : 0;
      size += read;
      ended_ = count <= 0 || read < static_cast<size_t>(count);
    }
    std::fill_n(bytes_.data() + size, 8, 0);
    return size;
  }

 private:
  static constexpr size_t GATHERED_SIZE = 16384;  // stays in the cache beside the table

  gif_input& input_;
  bool ended_ = false;
  std::array<uint8_t, GATHERED_SIZE + 8> bytes_;
};

/// Gives the codes of the image data one after another, least significant bit first.
class code_reader {
 public:
  code_reader(data_gatherer& data, unsigned end_code) : data_(data), end_code_(end_code) {}

  /// The next code of `width` bits; the end code when the data holds no whole code more,
  /// which ends the image just as that code does.
  unsigned next(unsigned width) {
    if (bit_ + width > bit_end_) {
      // Only here, at the end of the bytes gathered so far, are more of them gathered.
      size_t first = bit_ >> 3;
      bit_end_ = data_.gather(first, bit_end_ >> 3) * 8;
      bit_ -= first * 8;
      if (bit_ + width > bit_end_) return end_code_;
    }
    // Any code of 12 bits or fewer lies inside the 8 bytes from its first bit's byte on.
    uint64_t word;
    std::memcpy(&word, data_.bytes() + (bit_ >> 3), 8);
    auto code = static_cast<unsigned>(word >> (bit_ & 7)) & CODE_MASK[width];
    bit_ += width;
    return code;
  }

 private:
  // The low `width` bits, for each code width up to 12.
  static constexpr std::array<unsigned, 13> CODE_MASK = {0,   1,   3,   7,    15,   31,  63,
                                                         127, 255, 511, 1023, 2047, 4095};

  data_gatherer& data_;
  unsigned end_code_;
  size_t bit_ = 0;      // the next code's first bit among the gathered bytes
  size_t bit_end_ = 0;  // the bits gathered
};

/// The LZW string table, kept so that a string is written eight bytes at a time: for each
/// code its last bytes, and the code whose string is all the bytes before them. A string
/// that must be walked instead holds the format's prefix and suffix in the same places.
/// Each field has an array of its own, so that every lookup is a single scaled index.
struct lzw_table {
  // The string's bytes from the last multiple of 8 on, first byte lowest, the unused ones
  // zero; for a string to be walked, its suffix alone.
  std::array<uint64_t, MAX_CODES> tail;
  // The code whose string is all of this one before its tail, when there is more; for a
  // string to be walked, its prefix.
  std::array<uint16_t, MAX_CODES> head;
  // The pixels in the string in the low 16 bits and its first pixel above them, so that one
  // load gives both and the string one pixel longer is one addition away. The length is 0
  // when the string must be walked: a string built on a code not defined yet (damage) changes
  // once that code is, and a single pixel beyond the colour table is damage that the walk
  // stops at.
  std::array<uint32_t, MAX_CODES> shape;
  // Where a walked string is laid from its last pixel back; eight bytes more, where a whole
  // string written into it overruns its end.
  std::array<uint8_t, MAX_WALK + 8> walk;

  /// Sets `code` to a string, in the table's own terms.
  void set(unsigned code, uint64_t tail_bytes, unsigned head_code, unsigned pixels,
           unsigned first_pixel) {
    tail[code] = tail_bytes;
    head[code] = static_cast<uint16_t>(head_code);
    shape[code] = pixels | first_pixel << 16;
  }

  unsigned length(unsigned code) const { return shape[code] & 0xFFFF; }
  unsigned first(unsigned code) const { return shape[code] >> 16; }
  void set_first(unsigned code, unsigned pixel) { shape[code] = length(code) | pixel << 16; }
};

/// Adds the entry at `next_free`: the string of `previous` and the pixel `pixel` after it.
/// Built on a string to be walked (length 0), it takes the tail `pixel` and the head
/// `previous`: its suffix and prefix.
void add_entry(lzw_table& table, unsigned next_free, unsigned previous, unsigned pixel) {
  uint32_t shape = table.shape[previous];
  unsigned length = shape & 0xFFFF;
  unsigned used = length % 8;  // bytes of the tail in use
  // A string whose tail is full (or empty) is the head of its one-pixel-longer successor.
  uint64_t kept = used != 0 ? table.tail[previous] : 0;
  table.tail[next_free] = kept | uint64_t{pixel} << (used * 8);
  table.head[next_free] = static_cast<uint16_t>(used != 0 ? table.head[previous] : previous);
  // The same first pixel, one pixel more unless walked; at most 4096 entries since the last
  // reset, each one longer than another: the length stays in its 16 bits.
  table.shape[next_free] = shape + (length != 0 ? 1 : 0);
}

/// Writes the string of `code`, whose length is known, at `out`: its tail first, then the
/// tails of its heads, eight bytes each, back to its start. Gives the place after the string;
/// up to 7 bytes past it are overwritten as well.
uint8_t* write_string(const lzw_table& table, unsigned code, uint8_t* out) {
  unsigned length = table.length(code);
  size_t offset = (length - 1) & ~7u;
  for (;;) {
    std::memcpy(out + offset, &table.tail[code], 8);
    if (offset == 0) break;
    offset -= 8;
    code = table.head[code];
  }
  return out + length;
}

/// What a code is decoded with, fixed for the image.
struct lzw_image {
  unsigned min_code_size;  // at most 11, so that the clear and end codes lie inside the table
  unsigned clear_code;
  unsigned end_code;
  unsigned table_size;  // entries of the colour table in use: larger pixel values are damage
};

/// Lays the string of `code` at the end of the walk buffer, following its prefixes as the
/// format defines them, a code not defined since the last reset reading as prefix 0 and
/// suffix 0; gives its length, or 0 when a guard finds the table damaged. Kept out of line:
/// the decoding loop's registers are for the strings written from the table.
[[gnu::noinline]] unsigned walk_string(lzw_table& table, const lzw_image& image, unsigned code,
                                       unsigned next_free, unsigned previous, unsigned first) {
  unsigned top = MAX_WALK;
  if (code >= next_free) {
    // A code not defined yet stands for the previous string and its own first pixel.
    table.walk[--top] = static_cast<uint8_t>(first);
    code = previous;
  }
  while (code >= image.clear_code) {
    bool defined = code < next_free;
    unsigned length = defined ? table.length(code) : 0;
    // A string that can no longer change is laid whole, any other pixel by pixel.
    if (std::max(length, 1u) > top) return 0;  // a string longer than the walk buffer
    if (length != 0) {
      top -= length;
      // Its last eight-byte store runs over the walked pixels behind it: they are put back.
      std::array<uint8_t, 8> behind;
      uint8_t* string_end = table.walk.data() + top + length;
      std::memcpy(behind.data(), string_end, 8);
      write_string(table, code, table.walk.data() + top);
      std::memcpy(string_end, behind.data(), 8);
      return MAX_WALK - top;
    }
    table.walk[--top] = defined ? static_cast<uint8_t>(table.tail[code]) : 0;
    unsigned prefix = defined ? table.head[code] : 0;
    if (prefix == code) return 0;  // an entry that is its own prefix
    code = prefix;
  }
  if (code >= image.table_size) return 0;  // a pixel value beyond the colour table
  if (top == 0) return 0;                  // a string longer than the walk buffer
  table.walk[--top] = static_cast<uint8_t>(code);
  return MAX_WALK - top;
}

/// Decodes the image data into palette indices at `out`, `count` of them at most, with
/// INDEX_SLACK bytes behind them that a last string may run over; gives how many it decoded
/// before the end code, the end of the data or a guard stopped it. `write_from_table` false
/// walks every string, the slower way that the writes from the table must always agree with.
[[gnu::noinline]] size_t decode_indices(gif_input& input, const lzw_image& image,
                                        bool write_from_table, uint8_t* out, size_t count) {
  lzw_table table;  // filled as it is used
  // The single pixels, and the clear and end codes that are never written from the table.
  for (unsigned code = 0; code <= image.end_code; ++code) {
    unsigned pixel = code < image.clear_code ? code : 0;
    bool written = write_from_table && code < image.clear_code && code < image.table_size;
    table.set(code, pixel, 0, written ? 1 : 0, pixel);
  }

  data_gatherer data(input);
  code_reader reader(data, image.end_code);
  uint8_t* const start = out;
  uint8_t* const end = out + count;
  unsigned width = 0, next_free = 0;
  unsigned wider_at = 0;  // the next free code from which codes are one bit wider
  // The last code; the first pixel of its string is always table.first(previous).
  unsigned previous = 0;
  // Defines the next free code as the previous string and `pixel` after it, unless the table
  // is full, when the codes keep their width and nothing is defined until a reset.
  auto define = [&](unsigned pixel) {
    if (next_free == MAX_CODES) [[unlikely]] {
      return;
    }
    add_entry(table, next_free, previous, pixel);
    if (++next_free >= wider_at) [[unlikely]] {
      wider_at = WIDER_FROM[++width];
    }
  };
  unsigned code = image.clear_code;  // the image opens as after a clear code
  for (;;) {
    // A code not defined yet extends the previous string: when that one is known, the entry
    // being defined now is, and the code is written from the table like any other.
    unsigned source = code < next_free ? code : previous;
    if (code <= next_free && table.length(source) != 0) {
      // A string written from the table: nearly every code.
      define(table.first(source));
      out = write_string(table, code, out);
    } else if (code == image.clear_code) {
      width = image.min_code_size + 1;
      wider_at = WIDER_FROM[width];
      next_free = image.clear_code + 2;
      // The first code after a reset must be a single pixel; more clear codes reset again.
      do {
        code = reader.next(width);
      } while (code == image.clear_code);
      if (code >= image.clear_code || code >= image.table_size) break;
      *out++ = static_cast<uint8_t>(code);
    } else if (code == image.end_code) {
      break;
    } else {
      // The string is walked through its prefixes, exactly as the format defines it.
      unsigned length = walk_string(table, image, code, next_free, previous, table.first(previous));
      if (length == 0) break;
      unsigned first = table.walk[MAX_WALK - length];
      if (code > next_free) {
        // The code stays undefined: the next entry, built on it, must be walked as well.
        table.set(code, 0, 0, 0, 0);
      }
      define(first);
      // The walked string's first pixel, for the next code that extends it.
      table.set_first(code, first);
      size_t room = std::min(static_cast<size_t>(length), static_cast<size_t>(end - out));
      std::memcpy(out, table.walk.data() + (MAX_WALK - length), room);
      out += room;
    }
    previous = code;
    if (out >= end) return count;
    code = reader.next(width);
  }
  return static_cast<size_t>(out - start);
}

/// Where row `row` of an interlaced image of `height` rows lies among the rows of its data:
/// every 8th row from 0 comes first, then every 8th from 4, every 4th from 2, every 2nd from 1.
size_t interlaced_place(int row, int height) {
  int first_pass = (height + 7) / 8, second_pass = (height + 3) / 8, third_pass = (height + 1) / 4;
  if (row % 8 == 0) return static_cast<size_t>(row / 8);
  if (row % 8 == 4) return static_cast<size_t>(first_pass + row / 8);
  if (row % 4 == 2) return static_cast<size_t>(first_pass + second_pass + row / 4);
  return static_cast<size_t>(first_pass + second_pass + third_pass + row / 2);
}

/// Turns the first `decoded` indices of the image's data into red, green and blue, row by
/// row from the top; the pixels the data never reached are black.
void expand_rows(const uint8_t* indices, size_t decoded, int width, int height, bool interlaced,
                 const color_table& table, std::vector<uint8_t>& rgb) {
  // Each colour in the low three bytes of a word, so that two pixels go out in one store;
  // the decoder gives no index beyond the table's size.
  std::array<uint64_t, 256> colors{};
  for (size_t i = 0; i < static_cast<size_t>(table.size); ++i) {
    colors[i] = table.rgb[i * 3] | table.rgb[i * 3 + 1] << 8 | table.rgb[i * 3 + 2] << 16;
  }
  size_t row_bytes = static_cast<size_t>(width) * 3;
  // Each row is made in a buffer that stays in the cache and appended whole, so that the
  // picture's memory is written once; 8 bytes more for the last store of a row.
  std::vector<uint8_t> row_rgb(row_bytes + 8);
  rgb.reserve(row_bytes * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    size_t first_index = (interlaced ? interlaced_place(row, height) : static_cast<size_t>(row)) *
                         static_cast<size_t>(width);
    size_t reached = decoded > first_index ? std::min(decoded - first_index, size_t(width)) : 0;
    const uint8_t* row_indices = indices + first_index;
    auto pair_at = [&](size_t x) {
      return colors[row_indices[x]] | colors[row_indices[x + 1]] << 24;
    };
    size_t x = 0;
    // Four pixels a turn, two stores that do not wait for each other.
    for (; x + 3 < reached; x += 4) {
      uint64_t left = pair_at(x), right = pair_at(x + 2);
      std::memcpy(row_rgb.data() + x * 3, &left, 8);
      std::memcpy(row_rgb.data() + x * 3 + 6, &right, 8);
    }
    if (x + 1 < reached) {
      uint64_t pair = pair_at(x);
      std::memcpy(row_rgb.data() + x * 3, &pair, 8);
      x += 2;
    }
    if (x < reached) std::memcpy(row_rgb.data() + x * 3, &colors[row_indices[x]], 8);
    std::fill(row_rgb.begin() + static_cast<long>(reached * 3), row_rgb.end(), 0);
    rgb.insert(rgb.end(), row_rgb.begin(), row_rgb.begin() + static_cast<long>(row_bytes));
  }
}

bool has_signature(const uint8_t* header) {
  return std::memcmp(header, "GIF87a", 6) == 0 || std::memcmp(header, "GIF89a", 6) == 0;
}

/// The entries of a table the file gave, as packed colours in file order.
std::vector<int32_t> packed_table(const color_table& table) {
  std::vector<int32_t> colors(static_cast<size_t>(table.size));
  for (size_t i = 0; i < colors.size(); ++i) {
    colors[i] = packed_color(table.rgb[i * 3], table.rgb[i * 3 + 1], table.rgb[i * 3 + 2]);
  }
  return colors;
}

/// Reads a graphic control extension after its label: its transparent entry when its flag is
/// set, nothing when it is not; then past its other sub-blocks, like any extension.
std::optional<int> read_control_extension(gif_input& input) {
  int count = input.read_byte();
  if (count <= 0) return std::nullopt;
  std::array<uint8_t, 255> block;
  if (input.read(block.data(), static_cast<size_t>(count)) < static_cast<size_t>(count)) {
    return std::nullopt;
  }
  skip_extension(input);
  // Its one block holds the flags, the delay (2 bytes) and the transparent entry.
  if (count != 4 || (block[0] & 1) == 0) return std::nullopt;
  return block[3];
}

outcome<gif_picture> read_gif(gif_input& input, size_t max_pixels, bool write_from_table) {
  std::array<uint8_t, 6> header;
  if (input.read(header.data(), header.size()) < header.size() || !has_signature(header.data())) {
    return fail("no GIF signature");
  }
  std::array<uint8_t, 7> screen;
  if (input.read(screen.data(), screen.size()) < screen.size()) {
    return fail("the file ends inside its screen descriptor");
  }
  // Each file starts from black, so that no file's colours depend on the one read before.
  color_table global;
  if ((screen[4] & 0x80) != 0 && !read_color_table(screen[4], global, input)) {
    return fail("the file ends inside its global colour table");
  }

  // The decoder reads the blocks before the image once, and what it learns of the image's
  // colours there is what it reports.
  std::optional<int> transparent_index;
  for (;;) {
    int byte = input.read_byte();
    if (byte < 0) return fail("the file ends before its first image");
    if (byte == 0x2C) break;
    if (byte == 0x21) {
      int label = input.read_byte();
      if (label < 0) return fail("the file ends before its first image");
      if (label == 0xF9) {
        // The extension that governs the image is the last one before it.
        transparent_index = read_control_extension(input);
      } else {
        skip_extension(input);
      }
    }
    // Any other byte, a trailer included, is passed over.
  }

  std::array<uint8_t, 9> descriptor;
  if (input.read(descriptor.data(), descriptor.size()) < descriptor.size()) {
    return fail("the file ends inside its image descriptor");
  }
  int width = descriptor[4] | descriptor[5] << 8;
  int height = descriptor[6] | descriptor[7] << 8;
  uint8_t packed = descriptor[8];
  if (width == 0 || height == 0) return fail("the image has no pixels");
  if (static_cast<size_t>(width) * static_cast<size_t>(height) > max_pixels) {
    return fail("the image is " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, more than " + std::to_string(max_pixels));
  }

  color_table local;
  if ((packed & 0x80) != 0 && !read_color_table(packed, local, input)) {
    return fail("the file ends inside its local colour table");
  }
  const bool has_local = (packed & 0x80) != 0;
  const color_table& table = has_local ? local : global;

  int min_code_size = input.read_byte();
  if (min_code_size < 0) return fail("the file ends before its image data");
  size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Not zero-filled: the decoder writes every index that the expansion reads.
  auto indices = std::make_unique_for_overwrite<uint8_t[]>(pixels + INDEX_SLACK);
  size_t decoded = 0;
  // Above 11 the clear code itself would not fit the 12-bit code space: no pixel is decoded.
  if (min_code_size <= 11) {
    auto clear_code = 1u << min_code_size;
    lzw_image lzw = {static_cast<unsigned>(min_code_size), clear_code, clear_code + 1,
                     static_cast<unsigned>(table.size)};
    decoded = decode_indices(input, lzw, write_from_table, indices.get(), pixels);
  }
  gif_picture image;
  image.width = width;
  image.height = height;
  expand_rows(indices.get(), decoded, width, height, (packed & 0x40) != 0, table, image.rgb);
  image.complete = decoded == pixels;
  if (has_local || (screen[4] & 0x80) != 0) image.table = packed_table(table);
  image.transparent_index = transparent_index;
  return image;
}

}  // namespace

outcome<gif_picture> load_gif_bytes(const uint8_t* data, size_t size, size_t max_pixels,
                                    bool write_from_table) {
  try {
    gif_input input(data, size);
    return read_gif(input, max_pixels, write_from_table);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

outcome<gif_picture> load_gif(const std::string& path) {
  try {
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail("cannot open the file");
    gif_input input(file.get());
    return read_gif(input, GIF_MAX_PIXELS, true);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}
