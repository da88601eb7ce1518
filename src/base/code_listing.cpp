#include "base/code_listing.h"

#include <new>

namespace {

// Most lines have no label and no comment: emptying a field is cheaper than copying nothing.
void set_text(std::string& field, std::string_view text) {
  if (text.empty()) {
    field.clear();
  } else {
    field.assign(text);
  }
}

}  // namespace

void code_listing::add(std::string_view label, std::string_view opcode, std::string_view operand,
                       std::string_view comment, int32_t nb_byte, int32_t nb_cycle) {
  try {
    // The line is made in its place in the list, over whatever an earlier line left there.
    code_line& line = lines_.emplace_back();
    try {
      set_text(line.label, label);
      set_text(line.opcode, opcode);
      set_text(line.operand, operand);
      // A pending comment reaches the next line only, and is lost when that line has its own.
      set_text(line.comment, comment.empty() ? std::string_view(pending_comment_) : comment);
    } catch (const std::bad_alloc&) {
      lines_.pop_back();
      throw;
    }
    line.nb_byte = nb_byte;
    line.nb_cycle = nb_cycle;
    pending_comment_.clear();
  } catch (const std::bad_alloc&) {
    ++nb_left_out_;
  }
}
