// The byte picture: which drawing method each screen byte of a sprite gets.
//
// The Super Hi-Res screen packs two 4-bit pixels into a byte. A solid byte
// next to another solid byte is cheapest drawn as half of a 16-bit push or
// store; a byte with a transparent pixel needs a read-modify-write under a
// mask. The analysis below pairs the bytes of every line into such 16-bit and
// 8-bit units and counts the words that will be pushed most often, so that the
// routine can keep them in registers.

#include "compiler/byte_picture.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "base/platform.h"
#include "compiler/byte_runs.h"
#include "compiler/color_mapping.h"
#include "compiler/emitter.h"

namespace {

/// The sprite's pixels as the screen holds them, two to a byte, first pixel in the top nibble:
/// worked out once, so that forming a pixel word, tens of thousands of times for a large
/// sprite, is two loads.
struct screen_bytes {
  std::vector<uint8_t> data;  // a byte per byte of the byte picture, line after line
  int width = 0;
};

/// Reads the screen bytes of one sprite line and the class bytes of the same line of the
/// byte picture.
struct sprite_line {
  const uint8_t* screen;  // the line's screen bytes
  uint8_t* bytes;         // the byte picture's line, one class value per two pixels

  /// The pixel word of byte column c: pixels 2c to 2c+3, first pixel in the top nibble.
  uint16_t word(int c) const { return static_cast<uint16_t>(screen[c] << 8 | screen[c + 1]); }
};

/// Counts one more `word` in the store's pattern table.
void add_pattern(uint16_t word) { store(STORE_ADD_PATTERN, &word); }

/// The count of `word` when it is among the three most frequent words so far, else 0.
int32_t frequent_count(uint16_t word) {
  int32_t count = 0;
  store(STORE_FIND_PATTERN, &word, &count);
  return count;
}

/// How strongly the preloaded words favour one alignment: the sum of the frequent counts of
/// the words at columns s + first, s + first + 2, ... up to s + last.
int32_t alignment_score(const sprite_line& line, int s, int first, int last) {
  int32_t score = 0;
  for (int k = first; k <= last; k += 2) score += frequent_count(line.word(s + k));
  return score;
}

void set_palette_entry(picture& image, int index, int red, int green, int blue) {
  image.red[index] = red;
  image.green[index] = green;
  image.blue[index] = blue;
}

/// Gives every class its own colour so that the diagnostic pictures show the classes.
void set_class_palette(picture& bytes, const picture& sprite) {
  set_palette_entry(bytes, BYTE_BACKGROUND, sprite.red[BACKGROUND_PIXEL],
                    sprite.green[BACKGROUND_PIXEL], sprite.blue[BACKGROUND_PIXEL]);
  set_palette_entry(bytes, BYTE_PUSHED, 255, 0, 0);
  set_palette_entry(bytes, BYTE_STORED_WORD, 255, 127, 0);
  set_palette_entry(bytes, BYTE_MASKED_PAIR, 255, 0, 255);
  set_palette_entry(bytes, BYTE_STORED_BYTE, 255, 255, 0);
  set_palette_entry(bytes, BYTE_MASKED_BYTE, 0, 0, 255);
  set_palette_entry(bytes, BYTE_UNUSED_ENTRY, 0, 255, 0);
}

/// Both pixels background: nothing to draw; one: a masked byte; none: a solid byte, which
/// starts as pushed until the pairing below gives it another method. Also
/// packs the line's pixels into its screen bytes. Without a branch and without counting (the
/// statistics count the picture afterwards, when asked for), so that the compiler can treat
/// many bytes at once.
void classify_and_pack_line(const uint8_t* pixels, uint8_t* line, uint8_t* screen, int width) {
  for (int c = 0; c < width; ++c) {
    const uint8_t first = pixels[2 * c];
    const uint8_t second = pixels[2 * c + 1];
    const bool first_background = first == BACKGROUND_PIXEL;
    const bool second_background = second == BACKGROUND_PIXEL;
    line[c] = first_background && second_background   ? BYTE_BACKGROUND
              : first_background || second_background ? BYTE_MASKED_BYTE
                                                      : BYTE_PUSHED;
    screen[c] = static_cast<uint8_t>((first & 0x0F) << 4 | (second & 0x0F));
  }
}

class_counts count_classes(const picture& bytes) {
  class_counts counts;
  for (uint8_t value : bytes.data) {
    switch (value) {
      case BYTE_PUSHED:
        ++counts.pushed;
        break;
      case BYTE_STORED_WORD:
        ++counts.stored_word;
        break;
      case BYTE_MASKED_PAIR:
        ++counts.masked_pair;
        break;
      case BYTE_STORED_BYTE:
        ++counts.stored_byte;
        break;
      case BYTE_MASKED_BYTE:
        ++counts.masked_byte;
        break;
      default:
        ++counts.background;
        break;
    }
  }
  return counts;
}

sprite_line line_of(picture& bytes, const screen_bytes& screen, int y) {
  return {screen.data.data() + static_cast<size_t>(y) * screen.width,
          bytes.data.data() + static_cast<size_t>(y) * bytes.width};
}

/// Classifies every byte and packs the sprite's screen bytes.
void classify_bytes(picture& bytes, screen_bytes& screen, const picture& sprite) {
  for (int y = 0; y < bytes.height; ++y) {
    const size_t at = static_cast<size_t>(y) * bytes.width;
    classify_and_pack_line(sprite.data.data() + static_cast<size_t>(y) * sprite.width,
                           bytes.data.data() + at, screen.data.data() + at, bytes.width);
  }
}

/// Calls `visit(line, s, end)` for every pushed run of the byte picture, line by line and from
/// left to right, `end` being the column after the run; `visit` may change the run's bytes.
template <typename visitor>
void for_each_pushed_run(picture& bytes, const screen_bytes& screen, visitor visit) {
  for (int y = 0; y < bytes.height; ++y) {
    const sprite_line line = line_of(bytes, screen, y);
    for (int s = find_byte(line.bytes, bytes.width, 0, BYTE_PUSHED); s < bytes.width;) {
      const int end = run_end(line.bytes, bytes.width, s + 1, BYTE_PUSHED);
      visit(line, s, end);
      s = find_byte(line.bytes, bytes.width, end, BYTE_PUSHED);
    }
  }
}

/// Counts the words of every pushed run in both of its possible alignments. An even run can
/// only be pushed in one alignment, so its words weigh 2; an odd run will lose one end byte,
/// either end, so each word of either alignment weighs 1. Only the order of the sorted table
/// matters: it tells the pairing which alignment meets the preloaded words.
void count_alignment_words(picture& bytes, const screen_bytes& screen) {
  store(STORE_FREE_PATTERN);
  for_each_pushed_run(bytes, screen, [](const sprite_line& line, int s, int end) {
    const int n = end - s;
    if (n % 2 == 0) {
      for (int k = 0; k <= n - 2; k += 2) {
        const uint16_t word = line.word(s + k);
        add_pattern(word);
        add_pattern(word);
      }
    } else if (n >= 3) {
      for (int k = 1; k <= n - 2; k += 2) add_pattern(line.word(s + k));
      for (int k = 0; k <= n - 3; k += 2) add_pattern(line.word(s + k));
    }
  });
  store(STORE_SORT_PATTERN);
}

void make_masked_pair(uint8_t* bytes, int first, int second) {
  bytes[first] = BYTE_MASKED_PAIR;
  bytes[second] = BYTE_MASKED_PAIR;
}

void make_stored_word(uint8_t* bytes, int first) {
  bytes[first] = BYTE_STORED_WORD;
  bytes[first + 1] = BYTE_STORED_WORD;
}

/// Pairs a segment of mixed pushed and masked bytes from its right end. Pushes and stores fill
/// the screen in 16-bit units, so the walk tries to give every byte a partner: two masked
/// bytes, or a masked byte beside a pushed byte whose pushed neighbour is taken, become one masked
/// pair; pushed pairs stay pushed; what is left over is drawn alone.
void walk_segment(uint8_t* bytes, int s, int e) {
  int x = e;
  while (x >= s) {
    if (x >= s + 3) {
      uint8_t& a = bytes[x - 1];
      uint8_t& b = bytes[x];
      uint8_t& c = bytes[x - 2];
      if (a == BYTE_MASKED_BYTE && b == BYTE_MASKED_BYTE) {
        make_masked_pair(bytes, x - 1, x);
        x -= 2;
      } else if (a == BYTE_PUSHED && b == BYTE_PUSHED) {
        x -= 2;
      } else if (a == BYTE_PUSHED) {  // b is masked
        if (c == BYTE_MASKED_BYTE) {
          make_masked_pair(bytes, x - 1, x);
          x -= 2;
        } else {
          x -= 1;  // b stays a single masked byte; a pairs with its left neighbour
        }
      } else {  // a masked, b pushed
        if (c == BYTE_PUSHED) {
          make_masked_pair(bytes, x - 1, x);
          x -= 2;
        } else {
          c = BYTE_MASKED_PAIR;
          a = BYTE_MASKED_PAIR;
          b = BYTE_STORED_BYTE;
          x -= 3;
        }
      }
      continue;
    }
    if (x == s + 2) {
      bool pushed_a = bytes[s] == BYTE_PUSHED;
      bool pushed_b = bytes[s + 1] == BYTE_PUSHED;
      bool pushed_c = bytes[s + 2] == BYTE_PUSHED;
      if (pushed_a && pushed_b && pushed_c) {
        bytes[s] = BYTE_STORED_BYTE;
      } else if (!pushed_a && !pushed_b && !pushed_c) {
        make_masked_pair(bytes, s + 1, s + 2);
      } else if (pushed_a && !pushed_b) {  // pushed, masked, pushed or pushed, masked, masked
        bytes[s] = BYTE_STORED_BYTE;
        make_masked_pair(bytes, s + 1, s + 2);
      } else if (!pushed_a && pushed_b && !pushed_c) {
        make_masked_pair(bytes, s + 1, s + 2);
      } else if (!pushed_a && !pushed_b && pushed_c) {
        make_masked_pair(bytes, s, s + 1);
        bytes[s + 2] = BYTE_STORED_BYTE;
      }
      // pushed, pushed, masked and masked, pushed, pushed already hold one pushed pair and one
      // masked byte.
      return;
    }
    if (x == s + 1) {
      if (!(bytes[s] == BYTE_PUSHED && bytes[s + 1] == BYTE_PUSHED))
        make_masked_pair(bytes, s, s + 1);
      return;
    }
    if (bytes[s] == BYTE_PUSHED) bytes[s] = BYTE_STORED_BYTE;
    return;
  }
}

/// Turns one segment (columns s to e, all pushed or masked) into units of at most two bytes.
void pair_segment(const sprite_line& line, int s, int e) {
  uint8_t* bytes = line.bytes;
  int n = e - s + 1;
  // Two masked bytes side by side at an end cost one 16-bit read-modify-write instead of two
  // 8-bit ones.
  while (n > 1) {
    if (bytes[s] == BYTE_MASKED_BYTE && bytes[s + 1] == BYTE_MASKED_BYTE) {
      make_masked_pair(bytes, s, s + 1);
      s += 2;
    } else if (bytes[e - 1] == BYTE_MASKED_BYTE && bytes[e] == BYTE_MASKED_BYTE) {
      make_masked_pair(bytes, e - 1, e);
      e -= 2;
    } else {
      break;
    }
    n -= 2;
  }
  if (n == 0 || (n == 1 && bytes[s] == BYTE_MASKED_BYTE)) return;
  if (n == 2 && bytes[s] != bytes[e]) {
    make_masked_pair(bytes, s, e);
    return;
  }

  // The bytes left are all pushed or masked. The shapes below are pushed from s to e, but for a
  // masked byte at either end or at both.
  const bool masked_first = bytes[s] == BYTE_MASKED_BYTE;
  const bool masked_last = bytes[e] == BYTE_MASKED_BYTE;
  const bool pushed_between =
      run_end(bytes, e + 1, s + masked_first, BYTE_PUSHED) >= e + 1 - masked_last;

  if (!masked_first && !masked_last && pushed_between) {
    if (n == 1) {
      bytes[s] = BYTE_STORED_BYTE;
    } else if (n % 2 == 1) {
      // One end byte is drawn alone; keep the alignment whose words are preloaded.
      int32_t drop_first = alignment_score(line, s, 1, n - 2);
      int32_t drop_last = alignment_score(line, s, 0, n - 3);
      bytes[drop_first > drop_last ? s : e] = BYTE_STORED_BYTE;
    }
  } else if (masked_first && !masked_last && pushed_between) {
    if ((n - 1) % 2 == 1) make_masked_pair(bytes, s, s + 1);
  } else if (masked_last && !masked_first && pushed_between) {
    if ((n - 1) % 2 == 1) make_masked_pair(bytes, e - 1, e);
  } else if (masked_first && masked_last && pushed_between) {
    int m = n - 2;
    if (m == 1) {
      make_masked_pair(bytes, s, s + 1);
    } else if (m % 2 == 0) {
      make_masked_pair(bytes, s, s + 1);
      make_masked_pair(bytes, e - 1, e);
    } else {
      // One masked end joins its pushed neighbour; the pushed bytes left over keep the alignment
      // whose words are preloaded.
      int32_t join_first = alignment_score(line, s, 2, n - 3);
      int32_t join_last = alignment_score(line, s, 1, n - 4);
      if (join_first > join_last) {
        make_masked_pair(bytes, s, s + 1);
      } else {
        make_masked_pair(bytes, e - 1, e);
      }
    }
  } else {
    walk_segment(bytes, s, e);
  }
}

/// Pairs the segments of every line, each line from its right end to its left; fails on a run
/// of Background bytes found empty, which would hold the walk over its line in place.
outcome<void> pair_segments(picture& bytes, const screen_bytes& screen) {
  std::vector<std::pair<int, int>> segments;
  for (int y = 0; y < bytes.height; ++y) {
    sprite_line line = line_of(bytes, screen, y);
    segments.clear();
    for (int c = run_end(line.bytes, bytes.width, 0, BYTE_BACKGROUND); c < bytes.width;) {
      // A segment ends at the next Background byte, most often far away or nowhere.
      const int end = find_byte(line.bytes, bytes.width, c, BYTE_BACKGROUND);
      segments.emplace_back(c, end - 1);
      c = run_end(line.bytes, bytes.width, end, BYTE_BACKGROUND);
      if (c <= end && end < bytes.width) {
        return fail("the Background run at column " + std::to_string(end) + " of line " +
                    std::to_string(y) + " has no byte");
      }
    }
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment)
      pair_segment(line, segment->first, segment->second);
  }
  return {};
}

/// Counts every overlapping word of the pushed runs once: these are the words the pushes meet.
/// Then, since a run of just two solid bytes is not worth moving the stack for, marks each
/// such run a stored word: it becomes one store. Its word still counts: the count is taken first.
void count_final_words(picture& bytes, const screen_bytes& screen) {
  store(STORE_FREE_PATTERN);
  for_each_pushed_run(bytes, screen, [](const sprite_line& line, int s, int end) {
    for (int c = s; c + 1 < end; ++c) add_pattern(line.word(c));
    if (end - s == 2) make_stored_word(line.bytes, s);
  });
  store(STORE_SORT_PATTERN);
}

pattern_listing read_pattern_listing() {
  pattern_listing listing;
  store(STORE_GET_NB_PATTERN, &listing.nb_pattern);
  for (int32_t position = 1; position <= std::min(listing.nb_pattern, 4); ++position) {
    pattern* entry = nullptr;
    store(STORE_GET_PATTERN, &position, &entry);
    if (entry != nullptr) listing.first[listing.nb_first++] = *entry;
  }
  return listing;
}

class_picture_file write_class_picture(const picture& bytes, const std::string& path,
                                       const char* suffix) {
  class_picture_file file{derived_file_name(path, suffix)};
  file.written = save_gif(file.name, bytes).has_value();
  return file;
}

/// The zero-filled byte picture for `sprite`, with room for its screen bytes in `screen`; fails
/// when the sprite's pixels do not cover its size or memory runs out.
outcome<picture> allocate_byte_picture(const picture& sprite, screen_bytes& screen) {
  if (sprite.width < 0 || sprite.height < 0 ||
      sprite.data.size() < static_cast<size_t>(sprite.width) * sprite.height)
    return fail("the sprite's pixels do not cover its size");
  try {
    picture bytes;
    bytes.width = sprite.width / 2;  // a last odd pixel column is never drawn
    bytes.height = sprite.height;
    bytes.nb_color = 256;
    bytes.data.assign(static_cast<size_t>(bytes.width) * bytes.height, 0);
    screen.data.resize(bytes.data.size());
    screen.width = bytes.width;
    set_class_palette(bytes, sprite);
    return bytes;
  } catch (const std::bad_alloc&) {
    return fail("no memory to classify the screen bytes");
  }
}

}  // namespace

outcome<picture> build_byte_picture(const picture& sprite, const std::string& path, int verbose,
                                    byte_picture_report& report) {
  screen_bytes screen;
  outcome<picture> allocated = allocate_byte_picture(sprite, screen);
  if (!allocated) return allocated;
  picture& bytes = *allocated;
  report.width = bytes.width;
  report.height = bytes.height;

  classify_bytes(bytes, screen, sprite);
  if (verbose == 1) {
    report.first_picture = write_class_picture(bytes, path, "_B_rb.gif");
    report.first_counts = count_classes(bytes);
  }

  count_alignment_words(bytes, screen);
  if (verbose == 1) report.first_listing = read_pattern_listing();

  if (outcome<void> paired = pair_segments(bytes, screen); !paired) return fail(paired.error());
  count_final_words(bytes, screen);

  if (verbose == 1) {
    report.final_counts = count_classes(bytes);
    report.final_listing = read_pattern_listing();
    report.final_picture = write_class_picture(bytes, path, "_B_ropyb.gif");
  }
  return allocated;
}

outcome<picture> build_byte_picture(const picture& sprite, const std::string& path, int verbose) {
  byte_picture_report unread;
  return build_byte_picture(sprite, path, verbose, unread);
}
