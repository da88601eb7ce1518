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

/// The decoder's scalars: those that change with every code and those read with every
/// code. The decoding loop works on its own copy of this small record, so that the
/// compiler may keep them in registers instead of reloading them after every pixel byte
/// it stores (for all it knows, such a byte could overwrite a member of the decoder).
struct lzw_state {
  int clear_code = 0;
  int end_code = 0;
  int min_code_size = 0;
  int table_size = 0;      // entries of the colour table in use: larger pixel values are damage
  uint8_t* run = nullptr;  // the pixels when they go out as one run, else nullptr
  uint8_t* run_end = nullptr;
  uint8_t* dirty_end = nullptr;  // how far copies have run ahead of the pixels placed

  int code_width = 0;  // at most 12, so every code indexes the 4096-entry tables
  int next_free = 0;
  int threshold = 0;
  int first_byte = 0;
  int previous_code = 0;
  uint32_t previous_position = unknown_position;
  bool opening = true;
  int stack_top = 0;

  uint64_t bits = 0;
  int bit_count = 0;
  int block_length = 0;
  int block_next = 0;
  bool data_ended = false;
};

/// One entry of the string table, its fields side by side so that a lookup touches one
/// place in memory.
struct table_entry {
  // Where the string lies whole among the pixels written, when it is known to.
  uint32_t position;
  uint16_t prefix;
  uint16_t length;  // pixels in the string
  uint8_t suffix;
  uint8_t first;  // the string's first pixel
  // The string can no longer change before the next reset: every entry of its chain was
  // defined before the entry built on it. A damaged stream can build an entry on a code
  // not yet defined, whose string changes once it is.
  bool stable;
};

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
      : input_(input), colors_(table.rgb) {
    for (int i = 0; i < 256; ++i) {
      std::copy_n(colors_.data() + i * 3, 3, wide_colors_.data() + i * 4);
      wide_colors_[i * 4 + 3] = 0;
    }
    state_.clear_code = 1 << min_code_size;
    state_.end_code = state_.clear_code + 1;
    state_.min_code_size = min_code_size;
    state_.table_size = table.size;
    state_.run = run;
    state_.run_end = run_end;
    state_.dirty_end = run;
    // The single pixels, and the clear and end codes that never get a string, are set once.
    for (int code = 0; code < state_.clear_code; ++code) {
      auto pixel = static_cast<uint8_t>(code);
      table_[code] = {unknown_position, 0, 1, pixel, pixel, true};
    }
    for (int code = state_.clear_code; code <= state_.end_code; ++code) {
      table_[code] = {unknown_position, 0, 2, 0, 0, true};
    }
    reset(state_);
  }

  /// Fills `count` consecutive pixels at `out` (strings run on across them freely); false
  /// when the image's pixels end first: at the end code, where the data stops, or at damage
  /// that a guard caught.
  bool place(uint8_t* out, size_t count) {
    lzw_state s = state_;
    bool placed = true;
    while (count > 0) {
      int room = static_cast<int>(std::min<size_t>(count, max_codes + 2));
      int written;
      if (s.stack_top > 0) {
        written = std::min(s.stack_top, room);
        pop_into(s, out, written);
      } else {
        written = decode_into(s, out, room);
        if (written < 0) {
          placed = false;
          break;
        }
      }
      out += static_cast<size_t>(written) * 3;
      count -= static_cast<size_t>(written);
    }
    state_ = s;
    return placed;
  }

 private:
  /// Decodes the next string. When it fits the `room` pixels at `out`, it is written there
  /// and its length given; otherwise it goes onto the stack and 0 is given; -1 at the end.
  int decode_into(lzw_state& s, uint8_t* out, int room) {
    int code = next_code(s);
    // A clear code resets the table; so does each further clear code straight after it.
    while (code == s.clear_code) {
      reset(s);
      code = next_code(s);
    }
    if (code < 0 || code == s.end_code) return finish(s, out);
    if (s.opening) {
      // The first code of the image or after a clear code must be a single pixel.
      if (code >= s.clear_code || code >= s.table_size) return finish(s, out);
      s.first_byte = code;
      s.previous_code = code;
      s.previous_position = position_of(s, out);
      s.opening = false;
      put_pixel(out, code);
      return 1;
    }
    if (code < s.clear_code) {
      // A single pixel, the most frequent string of all in a busy picture.
      if (code >= s.table_size) return finish(s, out);
      s.first_byte = code;
      add_entry(s);
      s.previous_code = code;
      s.previous_position = position_of(s, out);
      if (s.run != nullptr && s.run_end - out >= 4) {
        // One four-byte store; its fourth byte is the next pixel's, placed after it.
        std::memcpy(out, wide_colors_.data() + code * 4, 4);
      } else {
        put_pixel(out, code);
      }
      return 1;
    }
    int written = copy_string(s, code, out, room);
    if (written == 0) written = write_string(s, code, out, room);
    if (written == 0 && !push_string(s, code)) return finish(s, out);
    add_entry(s);
    s.previous_code = code;
    // Where the string lies is worth remembering only if the code will always stand for it.
    s.previous_position =
        written > 0 && entry_of(s, code).stable ? position_of(s, out) : unknown_position;
    return written;
  }

  /// Writes the next `count` pixels of the stack (count <= its height) to `out`.
  void pop_into(lzw_state& s, uint8_t* out, int count) {
    for (int i = 0; i < count; ++i, out += 3) put_pixel(out, stack_[--s.stack_top]);
  }

  // What an entry holds, reading every entry not defined since the last reset as empty.
  static bool defined(const lzw_state& s, int code) { return code < s.next_free; }
  const table_entry& entry_of(const lzw_state& s, int code) const {
    static constexpr table_entry empty = {unknown_position, 0, 2, 0, 0, false};
    return defined(s, code) ? table_[code] : empty;
  }

  static uint32_t position_of(const lzw_state& s, const uint8_t* out) {
    return s.run == nullptr ? unknown_position : static_cast<uint32_t>((out - s.run) / 3);
  }

  /// The image ends at `out`, the first pixel not placed: bytes that a copy or a wide
  /// store ran ahead over go back to black.
  static int finish(lzw_state& s, uint8_t* out) {
    uint8_t* end = out + 3;
    if (s.run != nullptr && s.dirty_end > end) end = s.dirty_end;
    std::fill(out, end, 0);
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
  int copy_string(lzw_state& s, int code, uint8_t* out, int room) {
    if (s.run == nullptr) return 0;
    bool repeat = code >= s.next_free;
    int start = repeat ? s.previous_code : code;
    if (start < s.clear_code) return 0;
    const table_entry& entry = entry_of(s, start);
    if (entry.position == unknown_position) return 0;
    int length = entry.length + (repeat ? 1 : 0);
    if (length > room) return 0;
    size_t from = static_cast<size_t>(entry.position) * 3;
    size_t bytes = static_cast<size_t>(entry.length) * 3;
    if (from + bytes > static_cast<size_t>(out - s.run)) return 0;
    const uint8_t* source = s.run + from;
    if (bytes <= 24 && s.run_end - out >= 24) {
      // Most strings are a few pixels long: one fixed-size copy, running ahead over bytes
      // that the following strings overwrite, beats a copy of the exact length.
      std::memmove(out, source, 24);
      s.dirty_end = std::max(s.dirty_end, out + 24);
    } else {
      std::memcpy(out, source, bytes);
    }
    if (repeat) std::memcpy(out + bytes, source, 3);  // its own first pixel again
    s.first_byte = entry.first;
    return length;
  }

  /// Writes the string of `code` straight into place, last pixel first, when its length is
  /// known and fits; gives that length, or 0 (and nothing written) when the string must go
  /// the careful way through the stack. Lengths are exact in every sound stream; a damaged
  /// one can leave them stale, which the walk detects by not reaching a single pixel exactly
  /// at the string's first position.
  int write_string(lzw_state& s, int code, uint8_t* out, int room) {
    bool repeat = code >= s.next_free;
    int start = repeat ? s.previous_code : code;
    int length = entry_of(s, start).length + (repeat ? 1 : 0);
    if (length > room) return 0;
    uint8_t* place = out + static_cast<size_t>(length - 1) * 3;
    if (repeat) {
      put_pixel(place, s.first_byte);
      place -= 3;
    }
    int walk = start;
    while (walk >= s.clear_code && place > out) {
      const table_entry& entry = entry_of(s, walk);
      put_pixel(place, entry.suffix);
      place -= 3;
      walk = entry.prefix;
    }
    if (place == out && walk < s.clear_code && walk < s.table_size) {
      put_pixel(out, walk);
      s.first_byte = walk;
      return length;
    }
    std::fill(out, out + static_cast<size_t>(length) * 3, 0);
    return 0;
  }

  /// Lays the string of `code` on the stack; false when a guard finds the table damaged.
  bool push_string(lzw_state& s, int code) {
    if (code >= s.next_free) {
      // The code being defined right now: the previous string and its own first pixel.
      stack_[s.stack_top++] = static_cast<uint8_t>(s.first_byte);
      code = s.previous_code;
    }
    while (code >= s.clear_code) {
      if (s.stack_top == stack_size) return false;  // a prefix chain longer than the stack
      const table_entry& entry = entry_of(s, code);
      stack_[s.stack_top++] = entry.suffix;
      if (entry.prefix == code) return false;  // an entry that is its own prefix
      code = entry.prefix;
    }
    if (code >= s.table_size) return false;  // a pixel value beyond the colour table
    if (s.stack_top == stack_size) return false;
    s.first_byte = code;
    stack_[s.stack_top++] = static_cast<uint8_t>(code);
    return true;
  }

  /// The string just decoded becomes the previous one plus its first pixel.
  void add_entry(lzw_state& s) {
    int entry = s.next_free;
    if (entry >= max_codes) return;
    const table_entry& previous = entry_of(s, s.previous_code);
    // At most 4096 entries since the last reset, each one longer than another: no overflow.
    table_[entry] = {s.previous_position,
                     static_cast<uint16_t>(s.previous_code),
                     static_cast<uint16_t>(previous.length + 1),
                     static_cast<uint8_t>(s.first_byte),
                     previous.first,
                     previous.stable};
    s.next_free = entry + 1;
    if (s.next_free >= s.threshold && s.threshold < max_codes) {
      s.threshold *= 2;
      ++s.code_width;
    }
  }

  static void reset(lzw_state& s) {
    s.code_width = s.min_code_size + 1;
    s.next_free = s.clear_code + 2;
    s.threshold = 2 * s.clear_code;
    s.stack_top = 0;
    s.opening = true;
    s.previous_position = unknown_position;
  }

  /// The next code of the current width, or -1 when the data holds no whole code more.
  int next_code(lzw_state& s) {
    if (s.bit_count < s.code_width && !fill_bits(s)) return -1;
    int code = static_cast<int>(s.bits & ((uint64_t{1} << s.code_width) - 1));
    s.bits >>= s.code_width;
    s.bit_count -= s.code_width;
    return code;
  }

  /// Takes bytes from as many sub-blocks as the code needs (a sub-block may hold a single
  /// byte); false when the data ends first.
  bool fill_bits(lzw_state& s) {
    while (s.bit_count < s.code_width) {
      if (s.block_next == s.block_length) {
        if (s.data_ended) return false;
        int length = read_sub_block();
        // A sub-block cut short by the end of the file still gives the bytes it holds.
        s.data_ended = length <= 0;
        s.block_length = length < 0 ? -length : length;
        s.block_next = 0;
        if (s.block_length == 0) return false;
      }
      // Codes go least significant bit first, so each byte lands above the bits held.
      if (s.block_length - s.block_next >= 8) {
        // Eight bytes at once, keeping the whole bytes that fit and none of the rest.
        uint64_t word;
        std::memcpy(&word, block_.data() + s.block_next, 8);
        int take = (63 - s.bit_count) >> 3;
        s.bits |= word << s.bit_count;
        s.block_next += take;
        s.bit_count += take * 8;
        s.bits &= (uint64_t{1} << s.bit_count) - 1;
        continue;
      }
      while (s.bit_count <= 56 && s.block_next < s.block_length) {
        s.bits |= static_cast<uint64_t>(block_[s.block_next++]) << s.bit_count;
        s.bit_count += 8;
      }
    }
    return true;
  }

  /// Reads the next data sub-block into the block buffer; gives its length, 0 at the empty
  /// one that ends the data, or -(bytes read) when the file ends inside it.
  [[gnu::noinline]] int read_sub_block() {
    int count = input_.read_byte();
    if (count <= 0) return 0;
    int length = static_cast<int>(input_.read(block_.data(), static_cast<size_t>(count)));
    return length < count ? -length : length;
  }

  gif_input& input_;
  const std::array<uint8_t, 256 * 3>& colors_;
  std::array<uint8_t, 256 * 4> wide_colors_;  // the colours padded to four bytes each
  lzw_state state_;

  std::array<table_entry, max_codes> table_;
  std::array<uint8_t, stack_size> stack_;
  std::array<uint8_t, 255> block_;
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

  size_t row_bytes = static_cast<size_t>(width) * 3;
  // The rows of a plain image follow one another in memory, so it is one long run.
  if (!interlaced) {
    return decoder.place(rgb, static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  // The four passes of an interlaced image: every 8th row from 0, every 8th from 4,
  // every 4th from 2, every 2nd from 1; a pass that starts below the image is empty.
  static constexpr int pass_start[4] = {0, 4, 2, 1};
  static constexpr int pass_step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int row = pass_start[pass]; row < height; row += pass_step[pass]) {
      if (!decoder.place(rgb + static_cast<size_t>(row) * row_bytes, static_cast<size_t>(width))) {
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
