#pragma once
// The code line list of the working store and the pending comment that its next line takes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "front/record_list.h"

struct code_line;  // compiler/code_line.h

/// The generated source lines of a routine, first to last, and the comment waiting for the
/// next line added.
class code_listing {
 public:
  code_listing();
  ~code_listing();

  /// Appends `line`; it takes the pending comment when it has none of its own. Either way
  /// the pending comment is gone.
  void add(std::unique_ptr<code_line> line);

  /// The number of lines.
  size_t size() const { return lines_.size(); }

  /// The line at `index` (from 0), or nullptr past the end.
  code_line* at(size_t index) const { return lines_.at(index); }

  /// Removes and releases the last line, if there is one.
  void drop_last() { lines_.pop_back(); }

  /// Releases every line; the pending comment stays.
  void clear() { lines_.clear(); }

  /// Sets the text the next added line takes; an empty text clears it.
  void set_comment(std::string_view text) { pending_comment_ = text; }

 private:
  record_list<code_line> lines_;
  std::string pending_comment_;
};
