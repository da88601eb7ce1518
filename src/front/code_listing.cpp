#include "front/code_listing.h"

#include <utility>

void code_listing::add(code_line&& line) {
  // A pending comment reaches the next line only, and is lost when that line has its own.
  if (line.comment.empty()) line.comment = pending_comment_;
  lines_.push_back(std::move(line));
  pending_comment_.clear();
}
