// The GIF writer: one GIF87a image with a full 256-entry colour table, its pixels
// compressed by an LZW encoder whose codes are found through a 5003-slot hash. The
// bytes are made in memory and reach the file through the atomic writer.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/outcome.h"
#include "picture/picture.h"

namespace {

constexpr int HASH_SLOTS = 5003;  // a prime, so that probing visits every slot
constexpr int CLEAR_CODE = 256;
constexpr int END_CODE = 257;
constexpr int FIRST_FREE_CODE = 258;
constexpr int MAX_CODES = 4096;

constexpr size_t BLOCK_SIZE = 254;
constexpr size_t BLOCKS_PER_WRITE = 32;

/// The bytes of the file as they are made.
struct gif_output {
  std::vector<uint8_t> bytes;

  void write(const uint8_t* data, size_t count) { bytes.insert(bytes.end(), data, data + count); }
  void write_byte(uint8_t byte) { bytes.push_back(byte); }
  void write_word(int value) {
    write_byte(static_cast<uint8_t>(value & 0xFF));
    write_byte(static_cast<uint8_t>((value / 256) & 0xFF));
  }
};

/// The state of one LZW encoding: code width, hash table, bit accumulator and the data
/// bytes not yet written out as sub-blocks.
struct lzw_encoder {
  explicit lzw_encoder(gif_output& out) : output(out) { clear_hash(); }

  gif_output& output;
  int width = 9;
  int largest_code = 511;
  int next_free = FIRST_FREE_CODE;
  bool clear_pending = false;
  // Each slot holds its key (pixel × 4096 + code, 20 bits) above its code (12 bits): one
  // load per probe. Only codes from 258 up are stored, so code 0 marks an empty slot.
  static constexpr uint32_t EMPTY_SLOT = 0xFFFFF000;
  std::array<uint32_t, HASH_SLOTS> slots;
  // Every code is below 2^width, so the bits above the count are always zero.
  uint64_t accumulator = 0;
  int bit_count = 0;
  // The data bytes gather here and leave in sub-blocks of 254, the last one shorter.
  std::array<uint8_t, BLOCK_SIZE * BLOCKS_PER_WRITE + 8> data{};
  size_t data_length = 0;
  std::array<uint8_t, (BLOCK_SIZE + 1) * BLOCKS_PER_WRITE> blocks{};

  void clear_hash() { slots.fill(EMPTY_SLOT); }
  static bool holds(uint32_t word, uint32_t key) {
    return (word >> 12) == key && word != EMPTY_SLOT;
  }

  /// Writes the gathered bytes as full sub-blocks, and when `last`, the rest as well.
  void write_blocks(bool last) {
    size_t at = 0;
    size_t filled = 0;
    while (data_length - at >= BLOCK_SIZE || (last && at < data_length)) {
      size_t size = std::min(BLOCK_SIZE, data_length - at);
      blocks[filled++] = static_cast<uint8_t>(size);
      std::memcpy(blocks.data() + filled, data.data() + at, size);
      filled += size;
      at += size;
    }
    output.write(blocks.data(), filled);
    std::memmove(data.data(), data.data() + at, data_length - at);
    data_length -= at;
  }

  /// Appends one code, least significant bit first, with the width in force.
  void put_code(int code) {
    accumulator |= static_cast<uint64_t>(code) << bit_count;
    bit_count += width;
    if (bit_count >= 32) {
      for (int i = 0; i < 4; ++i)
        data[data_length + i] = static_cast<uint8_t>(accumulator >> (8 * i));
      data_length += 4;
      accumulator >>= 32;
      bit_count -= 32;
      if (data_length >= BLOCK_SIZE * BLOCKS_PER_WRITE) write_blocks(false);
    }
    // The decoder widens its codes as soon as the next free code no longer fits,
    // so the encoder widens right after the code that made it so.
    if (next_free > largest_code || clear_pending) {
      if (clear_pending) {
        width = 9;
        largest_code = 511;
        clear_pending = false;
      } else {
        ++width;
        // At 12 bits the width stays: the next free code never passes 4096.
        largest_code = width == 12 ? MAX_CODES : (1 << width) - 1;
      }
    }
  }

  /// Appends the end code, then the bits still held, padded to a whole byte, and writes out
  /// every byte gathered.
  void put_end() {
    put_code(END_CODE);
    while (bit_count > 0) {
      data[data_length++] = static_cast<uint8_t>(accumulator);
      accumulator >>= 8;
      bit_count -= 8;
    }
    write_blocks(true);
  }

  /// Compresses `count` pixels (count >= 1) into data sub-blocks.
  void encode(const uint8_t* pixels, size_t count) {
    int current = pixels[0];
    put_code(CLEAR_CODE);
    for (const uint8_t *next = pixels + 1, *end = pixels + count; next != end; ++next) {
      int pixel = *next;
      auto key = static_cast<uint32_t>((pixel << 12) + current);
      int slot = (pixel << 4) ^ current;
      uint32_t word = slots[slot];
      if (holds(word, key)) {
        current = static_cast<int>(word & 0xFFF);
        continue;
      }
      if (word != EMPTY_SLOT) {
        int step = slot == 0 ? 1 : HASH_SLOTS - slot;
        bool found = false;
        // A slot holding the key 0 ends the search just like an empty one.
        do {
          slot -= step;
          if (slot < 0) slot += HASH_SLOTS;
          word = slots[slot];
          if (holds(word, key)) {
            found = true;
            break;
          }
        } while (word != EMPTY_SLOT && (word >> 12) > 0);
        if (found) {
          current = static_cast<int>(word & 0xFFF);
          continue;
        }
      }
      put_code(current);
      if (next_free < MAX_CODES) {
        slots[slot] = key << 12 | static_cast<uint32_t>(next_free++);
      } else {
        // Every code is in use: start a fresh table, announced by a clear code.
        clear_hash();
        next_free = FIRST_FREE_CODE;
        clear_pending = true;
        put_code(CLEAR_CODE);
      }
      current = pixel;
    }
    put_code(current);
    put_end();
  }
};

void write_gif(gif_output& output, const picture& image, size_t pixel_count) {
  static constexpr uint8_t signature[6] = {'G', 'I', 'F', '8', '7', 'a'};
  output.write(signature, sizeof signature);
  output.write_word(image.width);
  output.write_word(image.height);
  // Global table present, colour resolution 6, not sorted, 256 entries; background 0; aspect 0.
  static constexpr uint8_t screen[3] = {0xE7, 0, 0};
  output.write(screen, sizeof screen);
  std::array<uint8_t, 768> table;
  for (int i = 0; i < 256; ++i) {
    table[i * 3] = static_cast<uint8_t>(image.red[i] & 0xFF);
    table[i * 3 + 1] = static_cast<uint8_t>(image.green[i] & 0xFF);
    table[i * 3 + 2] = static_cast<uint8_t>(image.blue[i] & 0xFF);
  }
  output.write(table.data(), table.size());
  output.write_byte(0x2C);
  output.write_word(0);
  output.write_word(0);
  output.write_word(image.width);
  output.write_word(image.height);
  output.write_byte(0);  // no local table, not interlaced
  output.write_byte(8);  // minimum code size: 8-bit pixels

  if (pixel_count > 0) {
    auto encoder = std::make_unique<lzw_encoder>(output);
    encoder->encode(image.data.data(), pixel_count);
  } else {
    // A picture without pixels still gets a well-formed data stream: a clear code
    // straight followed by the end code, nine bits each.
    static constexpr uint8_t empty_data[4] = {3, 0x00, 0x03, 0x02};
    output.write(empty_data, sizeof empty_data);
  }
  output.write_byte(0);
  output.write_byte(0x3B);
}

}  // namespace

outcome<std::vector<uint8_t>> encode_gif(const picture& image) {
  // The file stores sizes in 16 bits; a larger picture cannot be written faithfully.
  if (image.width > 65535 || image.height > 65535) {
    return fail("the picture is more than 65535 pixels a side");
  }
  size_t pixel_count = image.width > 0 && image.height > 0
                           ? static_cast<size_t>(image.width) * static_cast<size_t>(image.height)
                           : 0;
  if (image.data.size() < pixel_count) return fail("the picture holds fewer pixels than its size");
  try {
    gif_output output;
    output.bytes.reserve(1024 + pixel_count / 2);
    write_gif(output, image, pixel_count);
    return std::move(output.bytes);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

outcome<void> save_gif(const std::string& path, const picture& image) {
  const outcome<std::vector<uint8_t>> bytes = encode_gif(image);
  if (!bytes) return fail(bytes.error());
  const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return write_file_atomically(path, view);
}
