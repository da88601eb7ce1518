// The GIF writer: one GIF87a image with a full 256-entry colour table, its pixels
// compressed by an LZW encoder whose codes are found through a 5003-slot hash.
//
// The file is written under a temporary name beside the target and renamed into place
// only once every byte has been written and the file closed, so that a failed write
// never leaves a partial file behind nor destroys the file it was to replace.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "front/platform.h"
#include "picture/picture.h"

namespace {

constexpr int hash_slots = 5003;  // a prime, so that probing visits every slot
constexpr int clear_code = 256;
constexpr int end_code = 257;
constexpr int first_free_code = 258;
constexpr int max_codes = 4096;

constexpr size_t block_size = 254;
constexpr size_t blocks_per_write = 32;

/// Bytes on their way to the file; remembers whether any write failed.
struct gif_output {
  std::FILE* file = nullptr;
  bool failed = false;

  void write(const uint8_t* bytes, size_t count) {
    if (!failed && std::fwrite(bytes, 1, count, file) != count) failed = true;
  }
  void write_byte(uint8_t byte) { write(&byte, 1); }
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
  int next_free = first_free_code;
  bool clear_pending = false;
  // Each slot holds its key (pixel × 4096 + code, 20 bits) above its code (12 bits): one
  // load per probe. Only codes from 258 up are stored, so code 0 marks an empty slot.
  static constexpr uint32_t empty_slot = 0xFFFFF000;
  std::array<uint32_t, hash_slots> slots;
  // Every code is below 2^width, so the bits above the count are always zero.
  uint64_t accumulator = 0;
  int bit_count = 0;
  // The data bytes gather here and leave in sub-blocks of 254, the last one shorter.
  std::array<uint8_t, block_size * blocks_per_write + 8> data{};
  size_t data_length = 0;
  std::array<uint8_t, (block_size + 1) * blocks_per_write> blocks{};

  void clear_hash() { slots.fill(empty_slot); }
  static bool holds(uint32_t word, uint32_t key) {
    return (word >> 12) == key && word != empty_slot;
  }

  /// Writes the gathered bytes as full sub-blocks, and when `last`, the rest as well.
  void write_blocks(bool last) {
    size_t at = 0;
    size_t filled = 0;
    while (data_length - at >= block_size || (last && at < data_length)) {
      size_t size = std::min(block_size, data_length - at);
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
      if (data_length >= block_size * blocks_per_write) write_blocks(false);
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
        largest_code = width == 12 ? max_codes : (1 << width) - 1;
      }
    }
  }

  /// Appends the end code, then the bits still held, padded to a whole byte, and writes out
  /// every byte gathered.
  void put_end() {
    put_code(end_code);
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
    put_code(clear_code);
    for (const uint8_t *next = pixels + 1, *end = pixels + count; next != end; ++next) {
      int pixel = *next;
      auto key = static_cast<uint32_t>((pixel << 12) + current);
      int slot = (pixel << 4) ^ current;
      uint32_t word = slots[slot];
      if (holds(word, key)) {
        current = static_cast<int>(word & 0xFFF);
        continue;
      }
      if (word != empty_slot) {
        int step = slot == 0 ? 1 : hash_slots - slot;
        bool found = false;
        // A slot holding the key 0 ends the search just like an empty one.
        do {
          slot -= step;
          if (slot < 0) slot += hash_slots;
          word = slots[slot];
          if (holds(word, key)) {
            found = true;
            break;
          }
        } while (word != empty_slot && (word >> 12) > 0);
        if (found) {
          current = static_cast<int>(word & 0xFFF);
          continue;
        }
      }
      put_code(current);
      if (next_free < max_codes) {
        slots[slot] = key << 12 | static_cast<uint32_t>(next_free++);
      } else {
        // Every code is in use: start a fresh table, announced by a clear code.
        clear_hash();
        next_free = first_free_code;
        clear_pending = true;
        put_code(clear_code);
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

/// Creates a new file beside `path` that no other file already holds; nullptr when the
/// folder refuses.
std::FILE* create_temporary(const std::string& path, std::string& temporary) {
  // A short name of its own rather than the target's name with a suffix: a target whose
  // name is near the file system's length limit must still be writable.
  const std::string folder = folder_prefix(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + ".tavik" + std::to_string(attempt) + ".tmp";
    // "x": fail rather than overwrite a file that happens to bear the name.
    std::FILE* file = std::fopen(name.c_str(), "wbx");
    if (file != nullptr) {
      // Named only once it is ours, so that a failure never removes another file.
      temporary = std::move(name);
      return file;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

/// Where the file goes, and the permissions of the file it replaces, if any.
struct write_target {
  std::string path;
  std::optional<std::filesystem::perms> permissions;
};

/// The file that writing `path` would replace or create; nothing when it cannot be written:
/// an existing file closed to writing, or something that is not a file (a folder, a device).
std::optional<write_target> resolve_target(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return write_target{path, std::nullopt};
  if (error || !fs::is_regular_file(status)) return std::nullopt;
  write_target target{path, status.permissions()};
  // Through a link, the file it names is the one replaced; the link itself stays.
  if (fs::is_symlink(fs::symlink_status(path, error))) {
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::nullopt;
    target.path = resolved.string();
  }
  // Appending opens for writing without changing a byte of the file.
  std::FILE* file = std::fopen(target.path.c_str(), "ab");
  if (file == nullptr) return std::nullopt;
  std::fclose(file);
  return target;
}

}  // namespace

int save_gif(const std::string& path, const picture& image) {
  // The file stores sizes in 16 bits; a larger picture cannot be written faithfully.
  if (image.width > 65535 || image.height > 65535) return 1;
  size_t pixel_count = image.width > 0 && image.height > 0
                           ? static_cast<size_t>(image.width) * static_cast<size_t>(image.height)
                           : 0;
  if (image.data.size() < pixel_count) return 1;

  std::string temporary;
  gif_output output;
  try {
    std::optional<write_target> target = resolve_target(path);
    if (!target) return 1;
    output.file = create_temporary(target->path, temporary);
    if (output.file == nullptr) return 1;
    write_gif(output, image, pixel_count);
    if (std::fflush(output.file) != 0) output.failed = true;
    if (std::fclose(output.file) != 0) output.failed = true;
    output.file = nullptr;
    if (!output.failed && target->permissions) {
      // The new file keeps what the old one allowed, no more and no less.
      std::error_code error;
      std::filesystem::permissions(temporary, *target->permissions, error);
    }
    if (!output.failed && std::rename(temporary.c_str(), target->path.c_str()) != 0) {
      output.failed = true;
    }
  } catch (const std::bad_alloc&) {
    output.failed = true;
  }
  if (output.file != nullptr) std::fclose(output.file);
  if (output.failed) {
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
