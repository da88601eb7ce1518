#include "front/code_listing.h"

#include "compiler/code_line.h"

code_listing::code_listing() = default;
code_listing::~code_listing() = default;

void code_listing::add(std::unique_ptr<code_line> line) {
  // A pending comment reaches the next line only, and is lost when that line has its own.
  if (line->comment.empty()) line->comment = pending_comment_;
  pending_comment_.clear();
  lines_.push_back(std::move(line));
}
