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

constexpr uint32_t unknown_position = UINT32_MAX;

/// The LZW decoder of one image: the bit reader over the data sub-blocks, the string
/// table, and the stack on which a string that cannot be written in place is laid from
/// its last pixel back.
///
/// An entry not defined since the last reset reads as prefix 0 and suffix 0, whatever an
/// earlier table left there, so a reset only has to move the next free code back.
///
/// When the pixels go out as one run (a plain image), every string of a sound stream is
/// also found whole among the pixels already written: an entry is the previous string
/// plus the first pixel of the one after it, and those lie side by side. Such strings are
/// copied from there instead of being walked through the table pixel by pixel.
class lzw_decoder {
 public:
  /// `run` to `run_end` are the pixels when they go out as one run, both nullptr otherwise.
  lzw_decoder(gif_input& input, int min_code_size, const color_table& table, uint8_t* run,
              uint8_t* run_end)
      : input_(input),
        clear_code_(1 << min_code_size),
        end_code_(clear_code_ + 1),
        min_code_size_(min_code_size),
        table_size_(table.size),
        colors_(table.rgb),
        run_(run),
        run_end_(run_end) {
    // The single pixels, and the clear and end codes that never get a string, are set once.
    for (int code = 0; code < clear_code_; ++code) {
      prefix_[code] = 0;
      suffix_[code] = static_cast<uint8_t>(code);
      first_[code] = static_cast<uint8_t>(code);
      length_[code] = 1;
      stable_[code] = true;
      position_[code] = unknown_position;
    }
    for (int code = clear_code_; code <= end_code_; ++code) {
      prefix_[code] = 0;
      suffix_[code] = 0;
      first_[code] = 0;
      length_[code] = 2;
      stable_[code] = true;
      position_[code] = unknown_position;
    }
    reset();
  }

  /// Decodes the next string. When it fits the `room` pixels at `out`, it is written there
  /// and its length given; otherwise it goes onto the stack and 0 is given. -1 when the
  /// image's pixels end: at the end code, where the data stops, or at damage a guard caught.
  int decode_into(uint8_t* out, int room) {
    int code = next_code();
    // A clear code resets the table; so does each further clear code straight after it.
    while (code == clear_code_) {
      reset();
      code = next_code();
    }
    if (code < 0 || code == end_code_) return finish(out);
    if (opening_) {
      // The first code of the image or after a clear code must be a single pixel.
      if (code >= clear_code_ || code >= table_size_) return finish(out);
      first_byte_ = code;
      previous_code_ = code;
      previous_position_ = position_of(out);
      opening_ = false;
      put_pixel(out, code);
      return 1;
    }
    if (code < clear_code_) {
      // A single pixel, the most frequent string of all in a busy picture.
      if (code >= table_size_) return finish(out);
      first_byte_ = code;
      add_entry();
      previous_code_ = code;
      previous_position_ = position_of(out);
      put_pixel(out, code);
      return 1;
    }
    int written = copy_string(code, out, room);
    if (written == 0) written = write_string(code, out, room);
    if (written == 0 && !push_string(code)) return finish(out);
    add_entry();
    previous_code_ = code;
    // Where the string lies is worth remembering only if the code will always stand for it.
    previous_position_ = written > 0 && stable_of(code) ? position_of(out) : unknown_position;
    return written;
  }

  bool empty() const { return stack_top_ == 0; }
  int pending() const { return stack_top_; }

  /// Writes the next `count` pixels of the stack (count <= pending()) to `out`.
  void pop_into(uint8_t* out, int count) {
    for (int i = 0; i < count; ++i, out += 3) put_pixel(out, stack_[--stack_top_]);
  }

 private:
  // What an entry holds, reading every entry not defined since the last reset as empty.
  bool defined(int code) const { return code < next_free_; }
  int prefix_of(int code) const { return defined(code) ? prefix_[code] : 0; }
  int suffix_of(int code) const { return defined(code) ? suffix_[code] : 0; }
  int length_of(int code) const { return defined(code) ? length_[code] : 2; }
  int first_of(int code) const { return defined(code) ? first_[code] : 0; }
  // A code is stable when its string can no longer change before the next reset: every
  // entry of its chain was defined before the entry built on it. A damaged stream can
  // build an entry on a code not yet defined, whose string changes once it is.
  bool stable_of(int code) const { return defined(code) && stable_[code]; }

  uint32_t position_of(const uint8_t* out) const {
    return run_ == nullptr ? unknown_position : static_cast<uint32_t>((out - run_) / 3);
  }

  /// The image ends at `out`: bytes that a copy ran ahead over go back to black.
  int finish(uint8_t* out) {
    if (dirty_end_ > out) std::fill(out, dirty_end_, 0);
    return -1;
  }

  void put_pixel(uint8_t* out, int index) const {
    const uint8_t* color = colors_.data() + index * 3;  // index < 256 by every path
    out[0] = color[0];
    out[1] = color[1];
    out[2] = color[2];
  }

  /// Copies the string of `code` from where it was written before, when it is known to lie
  /// whole behind `out` and fits the room; gives its length, or 0 when it cannot be copied.
  int copy_string(int code, uint8_t* out, int room) {
    if (run_ == nullptr) return 0;
    bool repeat = code >= next_free_;
    int start = repeat ? previous_code_ : code;
    if (start < clear_code_ || !defined(start) || position_[start] == unknown_position) return 0;
    int length = length_[start] + (repeat ? 1 : 0);
    if (length > room) return 0;
    size_t from = static_cast<size_t>(position_[start]) * 3;
    size_t bytes = static_cast<size_t>(length_[start]) * 3;
    if (from + bytes > static_cast<size_t>(out - run_)) return 0;
    const uint8_t* source = run_ + from;
    if (bytes <= 24 && run_end_ - out >= 24) {
      // Most strings are a few pixels long: one fixed-size copy, running ahead over bytes
      // that the following strings overwrite, beats a copy of the exact length.
      std::memmove(out, source, 24);
      dirty_end_ = std::max(dirty_end_, out + 24);
    } else {
      std::memcpy(out, source, bytes);
    }
    if (repeat) std::memcpy(out + bytes, source, 3);  // its own first pixel again
    first_byte_ = first_[start];
    return length;
  }

  /// Writes the string of `code` straight into place, last pixel first, when its length is
  /// known and fits; gives that length, or 0 (and nothing written) when the string must go
  /// the careful way through the stack. Lengths are exact in every sound stream; a damaged
  /// one can leave them stale, which the walk detects by not reaching a single pixel exactly
  /// at the string's first position.
  int write_string(int code, uint8_t* out, int room) {
    bool repeat = code >= next_free_;
    int start = repeat ? previous_code_ : code;
    int length = length_of(start) + (repeat ? 1 : 0);
    if (length > room) return 0;
    uint8_t* place = out + static_cast<size_t>(length - 1) * 3;
    if (repeat) {
      put_pixel(place, first_byte_);
      place -= 3;
    }
    int walk = start;
    while (walk >= clear_code_ && place > out) {
      put_pixel(place, suffix_of(walk));
      place -= 3;
      walk = prefix_of(walk);
    }
    if (place == out && walk < clear_code_ && walk < table_size_) {
      put_pixel(out, walk);
      first_byte_ = walk;
      return length;
    }
    std::fill(out, out + static_cast<size_t>(length) * 3, 0);
    return 0;
  }

  /// Lays the string of `code` on the stack; false when a guard finds the table damaged.
  bool push_string(int code) {
    if (code >= next_free_) {
      // The code being defined right now: the previous string and its own first pixel.
      stack_[stack_top_++] = static_cast<uint8_t>(first_byte_);
      code = previous_code_;
    }
    while (code >= clear_code_) {
      if (stack_top_ == stack_size) return false;  // a prefix chain longer than the stack
      stack_[stack_top_++] = static_cast<uint8_t>(suffix_of(code));
      if (prefix_of(code) == code) return false;  // an entry that is its own prefix
      code = prefix_of(code);
    }
    if (code >= table_size_) return false;  // a pixel value beyond the colour table
    if (stack_top_ == stack_size) return false;
    first_byte_ = code;
    stack_[stack_top_++] = static_cast<uint8_t>(code);
    return true;
  }

  /// The string just decoded becomes the previous one plus its first pixel.
  void add_entry() {
    if (next_free_ >= max_codes) return;
    prefix_[next_free_] = static_cast<uint16_t>(previous_code_);
    suffix_[next_free_] = static_cast<uint8_t>(first_byte_);
    // At most 4096 entries since the last reset, each one longer than another: no overflow.
    length_[next_free_] = static_cast<uint16_t>(length_of(previous_code_) + 1);
    first_[next_free_] = static_cast<uint8_t>(first_of(previous_code_));
    stable_[next_free_] = stable_of(previous_code_);
    position_[next_free_] = previous_position_;
    ++next_free_;
    if (next_free_ >= threshold_ && threshold_ < max_codes) {
      threshold_ *= 2;
      ++code_width_;
    }
  }

  void reset() {
    code_width_ = min_code_size_ + 1;
    next_free_ = clear_code_ + 2;
    threshold_ = 2 * clear_code_;
    stack_top_ = 0;
    opening_ = true;
    previous_position_ = unknown_position;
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
      if (block_length_ - block_next_ >= 8) {
        // Eight bytes at once, keeping the whole bytes that fit and none of the rest.
        uint64_t word;
        std::memcpy(&word, block_.data() + block_next_, 8);
        int take = (63 - bit_count_) >> 3;
        bits_ |= word << bit_count_;
        block_next_ += take;
        bit_count_ += take * 8;
        bits_ &= (uint64_t{1} << bit_count_) - 1;
        continue;
      }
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
  const std::array<uint8_t, 256 * 3>& colors_;
  uint8_t* const run_;
  uint8_t* const run_end_;
  uint8_t* dirty_end_ = nullptr;  // how far copies have run ahead of the pixels placed

  int code_width_ = 0;  // at most 12, so every code indexes the 4096-entry tables
  int next_free_ = 0;
  int threshold_ = 0;
  int first_byte_ = 0;
  int previous_code_ = 0;
  bool opening_ = true;

  std::array<uint16_t, max_codes> prefix_;
  std::array<uint8_t, max_codes> suffix_;
  std::array<uint16_t, max_codes> length_;  // pixels in each entry's string
  std::array<uint8_t, max_codes> first_;    // first pixel of each entry's string
  std::array<bool, max_codes> stable_;
  // Where each entry's string lies whole among the pixels written, when it is known to.
  std::array<uint32_t, max_codes> position_;
  uint32_t previous_position_ = unknown_position;
  std::array<uint8_t, stack_size> stack_;
  int stack_top_ = 0;

  uint64_t bits_ = 0;
  int bit_count_ = 0;
  std::array<uint8_t, 255> block_;
  int block_length_ = 0;
  int block_next_ = 0;
  bool data_ended_ = false;
};

/// Decodes the image data into `rgb`; true when every pixel was placed. Damaged or short
/// data ends the image early and leaves the remaining pixels black.
bool decode_image(gif_input& input, int min_code_size, uint8_t* rgb, int width, int height,
                  const color_table& table, bool interlaced, bool copy_strings) {
  // Above 11 the clear code itself would not fit the 12-bit code space.
  if (min_code_size > 11) return false;
  uint8_t* run_end = rgb + static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  bool one_run = !interlaced && copy_strings;
  lzw_decoder decoder(input, min_code_size, table, one_run ? rgb : nullptr,
                      one_run ? run_end : nullptr);

  // Fills `count` consecutive pixels at `out`; strings run on across them freely.
  auto place = [&](uint8_t* out, size_t count) {
    while (count > 0) {
      int room = static_cast<int>(std::min<size_t>(count, max_codes + 2));
      int written;
      if (!decoder.empty()) {
        written = std::min(decoder.pending(), room);
        decoder.pop_into(out, written);
      } else {
        written = decoder.decode_into(out, room);
        if (written < 0) return false;
      }
      out += static_cast<size_t>(written) * 3;
      count -= static_cast<size_t>(written);
    }
    return true;
  };

  size_t row_bytes = static_cast<size_t>(width) * 3;
  // The rows of a plain image follow one another in memory, so it is one long run.
  if (!interlaced) return place(rgb, static_cast<size_t>(width) * static_cast<size_t>(height));
  // The four passes of an interlaced image: every 8th row from 0, every 8th from 4,
  // every 4th from 2, every 2nd from 1; a pass that starts below the image is empty.
  static constexpr int pass_start[4] = {0, 4, 2, 1};
  static constexpr int pass_step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int row = pass_start[pass]; row < height; row += pass_step[pass]) {
      if (!place(rgb + static_cast<size_t>(row) * row_bytes, static_cast<size_t>(width))) {
        return false;
      }
    }
  }
  return true;
}

bool has_signature(const uint8_t* header) {
  return std::memcmp(header, "GIF87a", 6) == 0 || std::memcmp(header, "GIF89a", 6) == 0;
}

std::unique_ptr<rgb_image> read_gif(gif_input& input, bool* complete, size_t max_pixels,
                                    bool copy_strings) {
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
                                  (packed & 0x40) != 0, copy_strings);
  if (complete != nullptr) *complete = every_pixel;
  return image;
}

/// Closes the file on every path out of load_gif.
struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::unique_ptr<rgb_image> load_gif_bytes(const uint8_t* data, size_t size, bool* complete,
                                          size_t max_pixels, bool copy_strings) {
  if (complete != nullptr) *complete = false;
  try {
    gif_input input(data, size);
    return read_gif(input, complete, max_pixels, copy_strings);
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
    return read_gif(input, complete, gif_max_pixels, true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
