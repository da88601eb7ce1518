#pragma once
// The working store: the program's process-wide lists (pattern tables, code
// lines, assembled sprite code) and the pending comment, behind one entry
// point that takes a numbered operation.

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

/// A 16-bit pixel word and how many times it was added; an entry of either pattern table.
struct pattern {
  uint16_t word = 0;
  int32_t count = 0;
};

/// A text held inside its record, with room for at most ROOM characters: the label, opcode
/// and operand of a code line, which are short and made by the thousand, so that filling one
/// is a few moves instead of a string's allocation checks and a copy call. Storing a longer
/// text throws std::length_error and leaves the field as it was.
template <size_t ROOM>
class line_text {
 public:
  /// The most characters the field holds.
  static constexpr size_t room = ROOM;

  // Not explicit: a field is set from a text the way a string is.
  line_text() = default;
  line_text(std::string_view text) { assign(text); }
  line_text(const char* text) : line_text(std::string_view(text)) {}
  line_text(const std::string& text) : line_text(std::string_view(text)) {}

  line_text& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  line_text& operator=(const char* text) { return *this = std::string_view(text); }
  line_text& operator=(const std::string& text) { return *this = std::string_view(text); }

  // Inlined, as the copy below, wherever a field is set: a routine's thousands of lines are
  // set in a few places, where the copy of a text of constant length needs no test of it.
  [[gnu::always_inline]] void assign(std::string_view text) {
    if (text.size() > ROOM) throw std::length_error("code line text longer than its room");
    copy_short(text);
    size_ = static_cast<uint8_t>(text.size());
  }
  void clear() { size_ = 0; }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const char* data() const { return chars_.data(); }
  std::string_view view() const { return {chars_.data(), size_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  /// Writes the text at `out` and returns the end of it. The move is always ROOM bytes wide,
  /// one fixed-width copy however long the text is: `out` must have room for ROOM bytes.
  char* put(char* out) const {
    std::memcpy(out, chars_.data(), ROOM);
    return out + size_;
  }

  friend bool operator==(const line_text& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const line_text& text) {
    return out << text.view();
  }

 private:
  static_assert(ROOM >= 8 && ROOM < 256, "the size is kept in a byte");

  // Two moves of a fixed width that overlap in the middle cover any length from that width
  // to twice it. Fixed-width moves compile to plain loads and stores, no library call; both
  // ends are read before either is written, so a field may be set from its own text.
  template <size_t WIDTH>
  [[gnu::always_inline]] void copy_ends(const char* from, size_t n) {
    std::array<char, WIDTH> head;
    std::array<char, WIDTH> tail;
    std::memcpy(head.data(), from, WIDTH);
    std::memcpy(tail.data(), from + n - WIDTH, WIDTH);
    std::memcpy(chars_.data(), head.data(), WIDTH);
    std::memcpy(chars_.data() + n - WIDTH, tail.data(), WIDTH);
  }
  [[gnu::always_inline]] void copy_short(std::string_view text) {
    const char* from = text.data();
    const size_t n = text.size();
    if constexpr (ROOM >= 16) {
      if (n >= 16) return copy_ends<16>(from, n);
    }
    if (n >= 8) {
      copy_ends<8>(from, n);
    } else if (n >= 4) {
      copy_ends<4>(from, n);
    } else if (n >= 2) {
      copy_ends<2>(from, n);
    } else if (n == 1) {
      chars_[0] = from[0];
    }
  }

  std::array<char, ROOM> chars_{};
  uint8_t size_ = 0;
};

/// One line of generated assembly source with the size and time of its machine code.
struct code_line {
  line_text<32> label;
  line_text<15> opcode;
  line_text<15> operand;
  std::string comment;
  int32_t nb_byte = 0;
  int32_t nb_cycle = 0;
};

/// The texts and figures of a code line to be added, viewed where the caller holds them.
struct code_line_parts {
  std::string_view label;
  std::string_view opcode;
  std::string_view operand;
  std::string_view comment;
  int32_t nb_byte = 0;
  int32_t nb_cycle = 0;
};

/// The assembled machine code of one code file and where the bank packer placed it.
struct sprite_code {
  int32_t sprite_index = 0;
  int32_t code_size = 0;
  std::array<uint8_t, 65536> code{};
  int32_t bank_number = 0;
  int32_t relative_number = 0;
};

/// Orders two sprite code records for STORE_SORT_SPRITE_CODE: negative, zero or positive.
using sprite_code_compare = int (*)(const sprite_code& a, const sprite_code& b);

/// Operation codes of `store`.
enum store_operation : int {
  STORE_INIT = 1,
  STORE_FREE = 2,
  STORE_ADD_PATTERN = 10,
  STORE_GET_NB_PATTERN = 11,
  STORE_GET_PATTERN = 12,
  STORE_FIND_PATTERN = 13,
  STORE_SORT_PATTERN = 14,
  STORE_FREE_PATTERN = 15,
  STORE_ADD_CODE_LINE = 20,
  STORE_GET_NB_CODE_LINE = 21,
  STORE_GET_CODE_LINE = 22,
  STORE_DROP_LAST_CODE_LINE = 23,
  STORE_FREE_CODE_LINE = 25,
  STORE_ADD_RUN_PATTERN = 30,
  STORE_GET_RUN_PATTERN = 32,
  STORE_SORT_RUN_PATTERN = 34,
  STORE_FREE_RUN_PATTERN = 35,
  STORE_SET_COMMENT = 40,
  STORE_ADD_SPRITE_CODE = 50,
  STORE_GET_NB_SPRITE_CODE = 51,
  STORE_GET_SPRITE_CODE = 52,
  STORE_SORT_SPRITE_CODE = 53,
  STORE_FREE_SPRITE_CODE = 54,
};

/// The working store's single entry point. What `arg` and `result` point to depends on `op`:
///   ADD_PATTERN / ADD_RUN_PATTERN: arg -> uint16_t word.
///   GET_NB_*: arg -> int32_t that receives the count.
///   GET_* by position: arg -> int32_t position counted from 1; result -> pointer variable
///     (pattern** / code_line** / sprite_code**) that receives the record or nullptr.
///   FIND_PATTERN: arg -> uint16_t word; result -> int32_t count.
///   ADD_CODE_LINE: arg -> code_line* released to the store (a heap record made with new).
///   ADD_SPRITE_CODE: arg -> sprite_code* released to the store (a heap record made with new).
///   SET_COMMENT: arg -> const char* text (nullptr or "" clears it).
///   SORT_SPRITE_CODE: arg -> sprite_code_compare (the function pointer itself, cast to void*).
/// Codes outside 1 to 54, and codes inside that the list above does not name, do nothing.
void store(int op, void* arg = nullptr, void* result = nullptr);

/// Counts `word` into the pattern table exactly as STORE_ADD_PATTERN does: the entry for the
/// tens of thousands of words of a sprite, small enough to be inlined where they are counted.
void store_add_pattern(uint16_t word);

/// Counts `word` into the run pattern table exactly as STORE_ADD_RUN_PATTERN does, for the
/// words of every run a routine pushes.
void store_add_run_pattern(uint16_t word);

/// Appends a line copied from `parts` to the code line list, exactly as STORE_ADD_CODE_LINE
/// appends a record (pending comment included), without a heap record per line.
void store_add_code_line(const code_line_parts& parts);

/// The records that lines without label or comment of their own may take without a call into
/// the store: the rest of the code line list's current chunk while no comment is pending, and
/// none (`next` equal to `end`) otherwise. The store keeps it, and counts the records taken in
/// its list at its next operation on the list.
struct plain_line_room {
  code_line* next = nullptr;
  code_line* end = nullptr;
};

/// The room of the store's code line list.
extern plain_line_room store_plain_line_room;

/// Appends a line without label or comment of its own, the form of nearly every line of a
/// routine, when that needs neither the pending comment nor more memory: the new last record,
/// with its comment empty and its counts set, whose label, opcode and operand the caller then
/// sets. Otherwise nullptr, and nothing changes: the line goes through store_add_code_line.
/// A routine is tens of thousands of such lines: each is a few moves in its maker.
inline code_line* store_add_plain_code_line(int32_t nb_byte, int32_t nb_cycle) {
  plain_line_room& room = store_plain_line_room;
  if (room.next == room.end) return nullptr;
  code_line* line = room.next++;
  line->comment.clear();
  line->nb_byte = nb_byte;
  line->nb_cycle = nb_cycle;
  return line;
}

/// The sums of the sizes and times of a list of code lines.
struct code_totals {
  int nb_byte = 0;
  int nb_cycle = 0;
};

/// The sums over the code line list of the counts its lines were added with, kept as lines
/// are added and dropped, so that a routine's totals need no pass over its lines.
code_totals store_code_line_totals();
