// The GIF reader: the file's blocks, the colour tables and the LZW decoder that
// turns the first image's data into red, green and blue pixels.
//
// Every table has a fixed size and every index into it is kept inside by
// construction or by a named check, so that no file, however damaged, makes the
// reader touch memory outside its tables; nothing is allocated while decoding.

#include "picture/gif_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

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

constexpr int max_codes = 4096;  // codes are at most 12 bits wide
constexpr int stack_size = 8192;

/// The LZW decoder of one image: the bit reader over the data sub-blocks, the string
/// table, and the stack on which each decoded string is laid from its last pixel back.
class lzw_decoder {
 public:
  lzw_decoder(gif_input& input, int min_code_size, int table_size)
      : input_(input),
        clear_code_(1 << min_code_size),
        end_code_(clear_code_ + 1),
        min_code_size_(min_code_size),
        table_size_(table_size) {
    // The single-pixel entries never change, so they are set once per image.
    for (int code = 0; code < clear_code_; ++code) {
      prefix_[code] = 0;
      suffix_[code] = static_cast<uint8_t>(code);
    }
    reset();
  }

  /// Lays the next string of pixels on the stack; false when the image's pixels end,
  /// whether at the end code, where the data stops, or at damage that a guard caught.
  bool decode_next() {
    int code = next_code();
    // A clear code resets the table; so does each further clear code straight after it.
    while (code == clear_code_) {
      reset();
      code = next_code();
    }
    if (code < 0 || code == end_code_) return false;
    if (opening_) return open_string(code);

    int incoming = code;
    if (code >= next_free_) {
      // The code being defined right now: the previous string and its own first pixel.
      stack_[stack_top_++] = static_cast<uint8_t>(first_byte_);
      code = previous_code_;
    }
    while (code >= clear_code_) {
      if (stack_top_ == stack_size) return false;  // a prefix chain longer than the stack
      stack_[stack_top_++] = suffix_[code];
      if (prefix_[code] == code) return false;  // an entry that is its own prefix
      code = prefix_[code];
    }
    if (code >= table_size_) return false;  // a pixel value beyond the colour table
    if (stack_top_ == stack_size) return false;
    first_byte_ = code;
    stack_[stack_top_++] = static_cast<uint8_t>(code);
    if (next_free_ < max_codes) {
      prefix_[next_free_] = static_cast<uint16_t>(previous_code_);
      suffix_[next_free_] = static_cast<uint8_t>(first_byte_);
      ++next_free_;
      if (next_free_ >= threshold_ && threshold_ < max_codes) {
        threshold_ *= 2;
        ++code_width_;
      }
    }
    previous_code_ = incoming;
    return true;
  }

  /// Gives the pixels of the current string, first pixel first, one at a time.
  bool empty() const { return stack_top_ == 0; }
  int pending() const { return stack_top_; }
  uint8_t pop() { return stack_[--stack_top_]; }

 private:
  /// The first code of the image or after a clear code must be a single pixel.
  bool open_string(int code) {
    if (code >= clear_code_ || code >= table_size_) return false;
    first_byte_ = code;
    previous_code_ = code;
    opening_ = false;
    stack_[stack_top_++] = static_cast<uint8_t>(code);
    return true;
  }

  void reset() {
    code_width_ = min_code_size_ + 1;
    next_free_ = clear_code_ + 2;
    threshold_ = 2 * clear_code_;
    std::fill(prefix_.begin() + clear_code_, prefix_.end(), 0);
    std::fill(suffix_.begin() + clear_code_, suffix_.end(), 0);
    stack_top_ = 0;
    opening_ = true;
  }

  /// The next code of the current width, or -1 when the data holds no whole code more.
  int next_code() {
    if (bit_count_ < code_width_ && !fill_bits()) return -1;
    int code = static_cast<int>(bits_ & ((uint64_t{1} << code_width_) - 1));
    bits_ >>= code_width_;
    bit_count_ -= code_width_;
    return code;
  }

  /// Takes bytes from as many sub-blocks as the code needs (a sub-block may hold a single
  /// byte); false when the data ends first.
  bool fill_bits() {
    while (bit_count_ < code_width_) {
      if (block_next_ == block_length_ && !read_sub_block()) return false;
      // Codes go least significant bit first, so each byte lands above the bits held.
      while (bit_count_ <= 56 && block_next_ < block_length_) {
        bits_ |= static_cast<uint64_t>(block_[block_next_++]) << bit_count_;
        bit_count_ += 8;
      }
    }
    return true;
  }

  /// Reads the next data sub-block; false at the empty one that ends the data or at the
  /// end of the file. A sub-block cut short by the end of the file still gives its bytes.
  bool read_sub_block() {
    if (data_ended_) return false;
    int count = input_.read_byte();
    if (count <= 0) {
      data_ended_ = true;
      return false;
    }
    block_length_ = static_cast<int>(input_.read(block_.data(), static_cast<size_t>(count)));
    block_next_ = 0;
    if (block_length_ < count) data_ended_ = true;
    return block_length_ > 0;
  }

  gif_input& input_;
  const int clear_code_;
  const int end_code_;
  const int min_code_size_;
  const int table_size_;

  int code_width_ = 0;  // at most 12, so every code indexes the 4096-entry tables
  int next_free_ = 0;
  int threshold_ = 0;
  int first_byte_ = 0;
  int previous_code_ = 0;
  bool opening_ = true;

  std::array<uint16_t, max_codes> prefix_{};
  std::array<uint8_t, max_codes> suffix_{};
  std::array<uint8_t, stack_size> stack_{};
  int stack_top_ = 0;

  uint64_t bits_ = 0;
  int bit_count_ = 0;
  std::array<uint8_t, 255> block_{};
  int block_length_ = 0;
  int block_next_ = 0;
  bool data_ended_ = false;
};

/// Decodes the image data into `rgb`; true when every pixel was placed. Damaged or short
/// data ends the image early and leaves the remaining pixels black.
bool decode_image(gif_input& input, int min_code_size, uint8_t* rgb, int width, int height,
                  const color_table& table, bool interlaced) {
  // Above 11 the clear code itself would not fit the 12-bit code space.
  if (min_code_size > 11) return false;
  lzw_decoder decoder(input, min_code_size, table.size);

  auto place_row = [&](int row) {
    uint8_t* out = rgb + static_cast<size_t>(row) * static_cast<size_t>(width) * 3;
    int column = 0;
    while (column < width) {
      if (decoder.empty() && !decoder.decode_next()) return false;
      int count = std::min(decoder.pending(), width - column);
      for (int i = 0; i < count; ++i) {
        const uint8_t* color = table.rgb.data() + decoder.pop() * 3;
        out[0] = color[0];
        out[1] = color[1];
        out[2] = color[2];
        out += 3;
      }
      column += count;
    }
    return true;
  };

  if (!interlaced) {
    for (int row = 0; row < height; ++row) {
      if (!place_row(row)) return false;
    }
    return true;
  }
  // The four passes of an interlaced image: every 8th row from 0, every 8th from 4,
  // every 4th from 2, every 2nd from 1; a pass that starts below the image is empty.
  static constexpr int pass_start[4] = {0, 4, 2, 1};
  static constexpr int pass_step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int row = pass_start[pass]; row < height; row += pass_step[pass]) {
      if (!place_row(row)) return false;
    }
  }
  return true;
}

bool has_signature(const uint8_t* header) {
  return std::memcmp(header, "GIF87a", 6) == 0 || std::memcmp(header, "GIF89a", 6) == 0;
}

std::unique_ptr<rgb_image> read_gif(gif_input& input, bool* complete, size_t max_pixels) {
  std::array<uint8_t, 6> header;
  if (input.read(header.data(), header.size()) < header.size() || !has_signature(header.data())) {
    return nullptr;
  }
  std::array<uint8_t, 7> screen;
  if (input.read(screen.data(), screen.size()) < screen.size()) return nullptr;
  // Each file starts from black, so that no file's colours depend on the one read before.
  color_table global;
  if ((screen[4] & 0x80) != 0 && !read_color_table(screen[4], global, input)) return nullptr;

  for (;;) {
    int byte = input.read_byte();
    if (byte < 0) return nullptr;
    if (byte == 0x2C) break;
    if (byte == 0x21) {
      if (input.read_byte() < 0) return nullptr;
      skip_extension(input);
    }
    // Any other byte, a trailer included, is passed over.
  }

  std::array<uint8_t, 9> descriptor;
  if (input.read(descriptor.data(), descriptor.size()) < descriptor.size()) return nullptr;
  int width = descriptor[4] | descriptor[5] << 8;
  int height = descriptor[6] | descriptor[7] << 8;
  uint8_t packed = descriptor[8];
  if (width == 0 || height == 0) return nullptr;
  if (static_cast<size_t>(width) * static_cast<size_t>(height) > max_pixels) return nullptr;

  auto image = std::make_unique<rgb_image>();
  image->width = width;
  image->height = height;
  // Zero-filled, so that every pixel the data does not reach stays black.
  image->rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);

  color_table local;
  if ((packed & 0x80) != 0 && !read_color_table(packed, local, input)) return nullptr;
  const color_table& table = (packed & 0x80) != 0 ? local : global;

  int min_code_size = input.read_byte();
  if (min_code_size < 0) return nullptr;
  bool every_pixel = decode_image(input, min_code_size, image->rgb.data(), width, height, table,
                                  (packed & 0x40) != 0);
  if (complete != nullptr) *complete = every_pixel;
  return image;
}

/// Closes the file on every path out of load_gif.
struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::unique_ptr<rgb_image> load_gif_bytes(const uint8_t* data, size_t size, bool* complete,
                                          size_t max_pixels) {
  if (complete != nullptr) *complete = false;
  try {
    gif_input input(data, size);
    return read_gif(input, complete, max_pixels);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<rgb_image> load_gif(const std::string& path, bool* complete) {
  if (complete != nullptr) *complete = false;
  try {
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) return nullptr;
    gif_input input(file.get());
    return read_gif(input, complete, gif_max_pixels);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
