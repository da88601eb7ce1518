// The store encoder: draws the bytes of a line that are not pushed (words and bytes stored
// alone, masked pairs and masked bytes) with stack-relative stores, which cost no move of S.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "base/code_listing.h"
#include "compiler/byte_picture.h"
#include "compiler/byte_runs.h"
#include "compiler/color_mapping.h"
#include "compiler/emitter.h"
#include "compiler/routine.h"
#include "machine/screen.h"

namespace {

using emitter::add_instruction;
using enum addressing;

// Pixel nibbles of a background pixel in masks; solid pixels hold their colour number.
constexpr unsigned MASK_NIBBLE = 0xF;
constexpr uint8_t WHITE_PIXEL = 15;

// Mask and data of a run of pixels read left to right, first pixel in the top nibble: the
// mask keeps the screen nibbles behind background pixels, the data sets the solid ones.
struct masked_value {
  unsigned mask = 0;
  unsigned data = 0;
  bool all_white = true;  // every solid pixel is colour 15: the ORA alone sets its nibbles
};

masked_value mask_pixels(const uint8_t* pixel, int count) {
  masked_value value;
  for (int i = 0; i < count; ++i) {
    value.mask <<= 4;
    value.data <<= 4;
    if (pixel[i] == BACKGROUND_PIXEL) {
      value.mask |= MASK_NIBBLE;
    } else {
      value.data |= pixel[i] & 0xF;
      if (pixel[i] != WHITE_PIXEL) value.all_white = false;
    }
  }
  return value;
}

// The bytes from S onwards that one call may draw: the rest of line y and then line y + 1,
// as positions k = 0, 1, ... counted from S.
class store_window {
 public:
  store_window(picture& byte_picture, const picture& sprite, int y, int stack_column, int reach)
      : bytes_(byte_picture), sprite_(sprite), y_(y), stack_column_(stack_column) {
    const int width = byte_picture.width;
    first_ = static_cast<size_t>(y) * width + stack_column;
    line_rest_ = width - stack_column;
    // Positions on line y + 1 lie 160 - width bytes further from S than their index says;
    // the window ends before the first one whose offset no longer fits in the operand.
    // Bytes cut off stay in the byte picture and are drawn from their own line.
    const int in_picture = static_cast<int>(byte_picture.data.size()) -
                           static_cast<int>(std::min(first_, byte_picture.data.size()));
    int length = std::min({std::max(reach, 0), in_picture, line_rest_ + width});
    if (length > line_rest_) {
      const int next_line_end =
          MAX_STACK_OFFSET + 1 - SCREEN_LINE_BYTES + stack_column + line_rest_;
      length = std::max(line_rest_, std::min(length, next_line_end));
    }
    length_ = std::min(length, MAX_STACK_OFFSET + 1);
  }

  int length() const { return length_; }
  uint8_t& byte(int k) { return bytes_.data[first_ + k]; }
  int offset(int k) const {
    return k < line_rest_ ? k : k - line_rest_ - stack_column_ + SCREEN_LINE_BYTES;
  }
  std::string operand(int k) const {
    return emitter::stack_relative(static_cast<unsigned>(offset(k)));
  }

  // The sprite pixels under position k, from the left pixel of its byte on.
  const uint8_t* pixels(int k) const {
    return sprite_.data.data() + static_cast<size_t>(line(k)) * sprite_.width + 2 * column(k);
  }
  // A pair is drawn from its first byte; its second byte must stand on the same line.
  bool pair_fits(int k) const { return column(k) + 1 < bytes_.width; }
  uint16_t pair_word(int k) const { return emitter::pixel_word(sprite_, line(k), column(k)); }
  // The screen byte of a byte stored alone: left pixel in the high nibble.
  unsigned byte_value(int k) const {
    const uint8_t* pixel = pixels(k);
    return ((pixel[0] & 0xFu) << 4) | (pixel[1] & 0xFu);
  }
  void clear_pair(int k) {
    byte(k) = BYTE_BACKGROUND;
    byte(k + 1) = BYTE_BACKGROUND;
  }

 private:
  int line(int k) const { return k < line_rest_ ? y_ : y_ + 1; }
  int column(int k) const { return k < line_rest_ ? stack_column_ + k : k - line_rest_; }

  picture& bytes_;
  const picture& sprite_;
  int y_;
  int stack_column_;
  size_t first_ = 0;
  int line_rest_ = 0;
  int length_ = 0;
};

// Puts a word stored alone into the accumulator, from a preloaded register when one holds it.
void load_word(uint16_t word, const preloaded_words& preloaded) {
  static constexpr instruction_form REGISTER_TRANSFER[] = {
      form_of("TXA", implied), form_of("TYA", implied), form_of("TDC", implied)};
  const int holder = preloaded.holder(word);
  if (holder >= 0) {
    add_instruction(REGISTER_TRANSFER[holder]);
  } else {
    add_instruction(form_of("LDA", immediate_word),
                    emitter::word_immediate(emitter::screen_form(word)));
  }
}

// Most bytes one call may draw: the offsets $00 to $FF of a stack-relative operand.
constexpr int MAX_WINDOW = MAX_STACK_OFFSET + 1;

// Window positions in window order, kept in place: a window holds 256 at most.
class position_list {
 public:
  void push_back(int k) { k_[size_++] = static_cast<uint8_t>(k); }
  const uint8_t* begin() const { return k_.data(); }
  const uint8_t* end() const { return k_.data() + size_; }
  int size() const { return size_; }

 private:
  std::array<uint8_t, MAX_WINDOW> k_;  // each below MAX_WINDOW, so it fits a byte
  int size_ = 0;
};

// The window positions that hold something the stores draw, one list for each class: each
// scan below walks the positions of its own class instead of the whole window. A scan only
// ever turns bytes into Background, so the bytes a later scan finds of its class are among
// those found here; it still looks at each byte, which an earlier scan may have drawn.
class stored_positions {
 public:
  enum list { STORED_WORD, MASKED_PAIR, STORED_BYTE, MASKED_BYTE, OTHER, NB_LIST };

  explicit stored_positions(store_window& window) {
    if (window.length() == 0) return;
    // Most bytes of a window are pushed or Background: the scan skips them eight at a time.
    const uint8_t* bytes = &window.byte(0);
    for_each_byte_other_than(bytes, window.length(), BYTE_PUSHED, BYTE_BACKGROUND,
                             [&](int k) { lists_[LIST_OF_CLASS[bytes[k]]].push_back(k); });
  }

  const position_list& operator[](list which) const { return lists_[which]; }

 private:
  // The list of each class value, read from a table: the classes of a sprite's bytes come in
  // no order that a processor's branch prediction could foresee.
  static constexpr std::array<uint8_t, 256> LIST_OF_CLASS = [] {
    std::array<uint8_t, 256> table{};
    table.fill(OTHER);
    table[BYTE_STORED_WORD] = STORED_WORD;
    table[BYTE_MASKED_PAIR] = MASKED_PAIR;
    table[BYTE_STORED_BYTE] = STORED_BYTE;
    table[BYTE_MASKED_BYTE] = MASKED_BYTE;
    return table;
  }();

  std::array<position_list, NB_LIST> lists_;
};

// Window positions grouped by the value that they store, the groups in the order of their
// first position and each group's positions in window order: one load for each group, then
// one store for each of its positions. This is the order of a scan that loads at each value
// not drawn yet and stores it everywhere further on, without scanning the window again for
// every value. Each position is added once at most, so a window's worth fits in place.
class value_groups {
 public:
  // Room for up to `most_positions` positions: the table is set up only as far as they need,
  // since most windows hold a few bytes of a class and many none.
  explicit value_groups(int most_positions)
      : slot_mask_(std::bit_ceil(static_cast<size_t>(std::max(2 * most_positions, MIN_SLOTS))) -
                   1) {
    std::fill_n(group_of_slot_.begin(), slot_mask_ + 1, int16_t{-1});
  }

  void add(uint16_t value, int k) {
    size_t slot = (value * 40503u >> 4) & slot_mask_;
    while (group_of_slot_[slot] >= 0 && groups_[group_of_slot_[slot]].value != value)
      slot = (slot + 1) & slot_mask_;
    if (group_of_slot_[slot] < 0) {
      group_of_slot_[slot] = nb_group_;
      groups_[nb_group_++] = {value, -1, -1};
    }
    // Each group chains its positions in window order.
    group& found = groups_[group_of_slot_[slot]];
    const int16_t member = nb_member_++;
    members_[member] = {static_cast<uint8_t>(k), -1};
    if (found.last < 0) {
      found.first = member;
    } else {
      members_[found.last].next = member;
    }
    found.last = member;
  }

  // Calls `load(value)` for each group, then `store(k)` for each of its positions.
  template <typename load_fn, typename store_fn>
  void emit(load_fn load, store_fn store) const {
    for (int16_t g = 0; g < nb_group_; ++g) {
      load(groups_[g].value);
      for (int16_t m = groups_[g].first; m >= 0; m = members_[m].next) store(members_[m].k);
    }
  }

  int size() const { return nb_group_; }

 private:
  // The table has at least twice as many slots as positions, so it is never more than half
  // full; a window holds at most 256 positions.
  static constexpr int MIN_SLOTS = 16;
  static constexpr size_t SLOTS = 2 * MAX_WINDOW;
  struct group {
    uint16_t value;
    int16_t first;  // its first and last members
    int16_t last;
  };
  struct member {
    uint8_t k;
    int16_t next;  // the group's next member, or -1
  };
  size_t slot_mask_;  // the number of slots in use, a power of two, less one
  std::array<int16_t, SLOTS> group_of_slot_;  // -1 for a free slot
  std::array<group, MAX_WINDOW> groups_;      // in the order of their first position
  std::array<member, MAX_WINDOW> members_;
  int16_t nb_group_ = 0;
  int16_t nb_member_ = 0;
};

// Isolated solid pairs: one 16-bit store each, one load for every pair of the same word.
void store_words(store_window& window, const position_list& positions,
                 const preloaded_words& preloaded) {
  value_groups groups(positions.size());
  int next_free = 0;  // the pair's second byte is no pair of its own
  for (int k : positions) {
    if (k < next_free || window.byte(k) != BYTE_STORED_WORD || !window.pair_fits(k)) continue;
    groups.add(window.pair_word(k), k);
    next_free = k + 2;
  }
  groups.emit([&](uint16_t word) { load_word(word, preloaded); },
              [&](int k) {
                add_instruction(form_of("STA", stack_relative_word), window.operand(k));
                window.clear_pair(k);
              });
}

// Masked pairs: read the screen word, clear the solid nibbles, set their colours, write back.
void store_masked_pairs(store_window& window, const position_list& positions) {
  for (int k : positions) {
    if (window.byte(k) != BYTE_MASKED_PAIR || !window.pair_fits(k)) continue;
    const masked_value value = mask_pixels(window.pixels(k), 4);
    const std::string operand = window.operand(k);
    add_instruction(form_of("LDA", stack_relative_word), operand);
    if (!value.all_white) {
      add_instruction(form_of("AND", immediate_word),
                      emitter::word_immediate(emitter::screen_form(value.mask)));
    }
    if (value.data != 0) {
      add_instruction(form_of("ORA", immediate_word),
                      emitter::word_immediate(emitter::screen_form(value.data)));
    }
    add_instruction(form_of("STA", stack_relative_word), operand);
    window.clear_pair(k);
  }
}

// Single solid bytes: one 8-bit load for every value, one 8-bit store for every byte.
int store_bytes(store_window& window, const position_list& positions) {
  value_groups groups(positions.size());
  for (int k : positions) {
    if (window.byte(k) == BYTE_STORED_BYTE)
      groups.add(static_cast<uint16_t>(window.byte_value(k)), k);
  }
  groups.emit(
      [](uint16_t value) {
        add_instruction(form_of("LDA", immediate_byte), emitter::byte_immediate(value));
      },
      [&](int k) {
        add_instruction(form_of("STA", stack_relative_byte), window.operand(k));
        window.byte(k) = BYTE_BACKGROUND;
      });
  // A value stored again needs no switch of its own: count the loads.
  return groups.size();
}

// Half-transparent bytes: an 8-bit read-modify-write keeps the background pixel's nibble.
int store_masked_bytes(store_window& window, const position_list& positions) {
  int units = 0;
  for (int k : positions) {
    if (window.byte(k) != BYTE_MASKED_BYTE) continue;
    const masked_value value = mask_pixels(window.pixels(k), 2);
    const std::string operand = window.operand(k);
    add_instruction(form_of("LDA", stack_relative_byte), operand);
    if (!value.all_white)
      add_instruction(form_of("AND", immediate_byte), emitter::byte_immediate(value.mask));
    if (value.data != 0)
      add_instruction(form_of("ORA", immediate_byte), emitter::byte_immediate(value.data));
    add_instruction(form_of("STA", stack_relative_byte), operand);
    window.byte(k) = BYTE_BACKGROUND;
    ++units;
  }
  return units;
}

}  // namespace

void emit_line_stores(picture& byte_picture, int y, const picture& sprite,
                      const preloaded_words& preloaded, int stack_column, int reach) {
  if (byte_picture.width <= 0) return;
  store_window window(byte_picture, sprite, y, stack_column, reach);
  const stored_positions positions(window);
  // The accumulator is 16 bits wide here: pairs go first, as whole words.
  store_words(window, positions[stored_positions::STORED_WORD], preloaded);
  store_masked_pairs(window, positions[stored_positions::MASKED_PAIR]);

  // Single bytes need an 8-bit accumulator, so that a store writes one byte only.
  const size_t lines_before = emitter::code_line_count();
  add_instruction(form_of("SEP", immediate_byte), "#$20");
  const bool sep_added = emitter::code_line_count() > lines_before;
  const int units = store_bytes(window, positions[stored_positions::STORED_BYTE]) +
                    store_masked_bytes(window, positions[stored_positions::MASKED_BYTE]);
  if (units == 0) {
    // Nothing 8-bit followed: the SEP is the last line and goes again.
    if (sep_added) store_code_listing().drop_last();
  } else {
    // Back to a 16-bit accumulator for the pushes and moves that follow.
    add_instruction(form_of("REP", immediate_byte), "#$30");
  }
}
