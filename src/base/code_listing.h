#pragma once
// The code line list of the working store and the pending comment that its next line takes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunked_list.h"
#include "base/store.h"

/// The generated source lines of a routine, first to last, and the comment waiting for the
/// next line added. Lines never move: a pointer to one stays valid until it is dropped or the
/// list released.
class code_listing {
 public:
  /// Appends a line of these texts and counts; it takes the pending comment when `comment` is
  /// empty. Either way the pending comment is gone. On no memory for the line, the line is
  /// left out, the pending comment kept, and the line counted in `nb_left_out`.
  void add(std::string_view label, std::string_view opcode, std::string_view operand,
           std::string_view comment, int32_t nb_byte, int32_t nb_cycle);

  /// The lines left out for want of memory since the list was last released.
  size_t nb_left_out() const { return nb_left_out_; }

  /// The number of lines.
  size_t size() const { return lines_.size(); }

  /// The line at `index` (from 0), or nullptr past the end.
  code_line* at(size_t index) { return index < lines_.size() ? &lines_[index] : nullptr; }

  /// Removes the last line, if there is one.
  void drop_last() { lines_.pop_back(); }

  /// Releases every line; the pending comment stays.
  void clear() {
    lines_.clear();
    nb_left_out_ = 0;
  }

  /// Sets the text the next added line takes; an empty text clears it.
  void set_comment(std::string_view text) { pending_comment_ = text; }

 private:
  chunked_list<code_line, 256> lines_;
  std::string pending_comment_;
  size_t nb_left_out_ = 0;
};

/// The store's code line list, the one that STORE_ADD_CODE_LINE and the other code line
/// operations work on: the compiler writes its routines through it, line by line.
code_listing& store_code_listing();
