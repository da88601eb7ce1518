// Reading a code file back: its sprite number from the name, its lines as
// text, and the machine code of those lines as one sprite code record.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bank/bank.h"
#include "base/arguments.h"
#include "base/platform.h"

namespace {

using file_handle = std::unique_ptr<std::FILE, file_closer>;

// Splits a file's bytes into the pieces that a read of at most LINE_PIECE_LENGTH
// characters gives, keeping the pieces that are lines and dropping their breaks.
class piece_splitter {
 public:
  explicit piece_splitter(std::vector<std::string>& lines) : lines_(lines) {}

  // Takes the next bytes of the file; a piece may go on over several calls.
  void add(const char* data, size_t size) {
    size_t at = 0;
    while (at < size) {
      // Code files written with CR LF line ends read as if the file were opened
      // in a text mode that turns CR LF into one line break.
      if (carriage_return_) {
        carriage_return_ = false;
        if (data[at] != '\n') add_char('\r');
      }
      // Copy the plain run up to the next CR or LF, or to the end of the piece.
      size_t limit = std::min(size - at, LINE_PIECE_LENGTH - length_);
      size_t run = 0;
      while (run < limit && data[at + run] != '\n' && data[at + run] != '\r') ++run;
      add_run(data + at, run);
      at += run;
      if (length_ == LINE_PIECE_LENGTH) {
        end_piece();
      } else if (at < size) {
        if (data[at] == '\r') {
          carriage_return_ = true;
        } else {
          add_char('\n');
        }
        ++at;
      }
    }
  }

  void finish() {
    if (carriage_return_) add_char('\r');
    carriage_return_ = false;
    if (length_ > 0) end_piece();
  }

 private:
  void add_char(char c) {
    // The one-byte case of add_run, spelt out.
    if (!ended_) {
      ended_ = c == '\0';
      if (!ended_) piece_.push_back(c);
    }
    ++length_;
    if (c == '\n' || length_ == LINE_PIECE_LENGTH) end_piece();
  }

  // A NUL byte ends the piece's text as it would end a C string; the bytes
  // after it still count towards the piece's length.
  void add_run(const char* data, size_t size) {
    if (!ended_) {
      const void* nul = std::memchr(data, '\0', size);
      size_t kept =
          nul == nullptr ? size : static_cast<size_t>(static_cast<const char*>(nul) - data);
      piece_.append(data, kept);
      ended_ = nul != nullptr;
    }
    length_ += size;
  }

  void end_piece() {
    // A piece of under 2 characters, break included, is an empty line or a lone
    // last character: no line of a code file is that short.
    if (piece_.size() >= 2) {
      if (piece_.back() == '\n') piece_.pop_back();
      lines_.push_back(piece_);
    }
    piece_.clear();
    length_ = 0;
    ended_ = false;
  }

  std::vector<std::string>& lines_;
  std::string piece_;
  size_t length_ = 0;
  bool ended_ = false;
  bool carriage_return_ = false;
};

// Assembles the lines up to the first that would take the routine past BANK_SIZE into
// `code`, the rejected ones into `unknown`; gives the size of the whole routine.
int64_t assemble_lines(std::vector<std::string>& lines, std::vector<uint8_t>& code,
                       unknown_lines& unknown) {
  for (size_t at = 0; at < lines.size(); ++at) {
    std::array<uint8_t, MAX_LINE_BYTES> bytes{};
    outcome<int> nb_byte = assemble_line(lines[at], bytes);
    if (!nb_byte) {
      // A rejected line gives no bytes; the assembly goes on with the next one.
      unknown.push_back(std::move(lines[at]));
      continue;
    }
    // A routine longer than a bank image could never be packed: the file is refused whole
    // rather than cut. The lines after are only counted, for a message that gives the size,
    // and their rejected lines are not reported, as the routine stops here.
    if (code.size() + static_cast<size_t>(*nb_byte) > static_cast<size_t>(BANK_SIZE)) {
      int64_t size = static_cast<int64_t>(code.size());
      for (; at < lines.size(); ++at) {
        if (const outcome<int> more = assemble_line(lines[at], bytes)) size += *more;
      }
      return size;
    }
    code.insert(code.end(), bytes.begin(), bytes.begin() + *nb_byte);
  }
  return static_cast<int64_t>(code.size());
}

// Assembles a code file's lines into the record of sprite `sprite_index`; the rejected lines
// go to `failure.unknown` either way, and without a record `failure` says why.
std::unique_ptr<sprite_code> assemble_record(std::vector<std::string>& lines, int32_t sprite_index,
                                             assembly_failure& failure) {
  try {
    std::vector<uint8_t> code;
    const int64_t size = assemble_lines(lines, code, failure.unknown);
    if (size > BANK_SIZE) {
      failure.fault = assembly_fault::past_bank_size;
      failure.code_size = size;
      return nullptr;
    }
    // A routine of no byte would share its entry with the next routine, which Draw would
    // then run for this sprite's number.
    if (code.empty()) {
      failure.fault = assembly_fault::no_instruction;
      return nullptr;
    }
    auto record = std::make_unique<sprite_code>();
    record->sprite_index = sprite_index;
    record->code_size = static_cast<int32_t>(code.size());
    // The record holds the routine's bytes and no room to spare: the store keeps every
    // routine of a batch at once.
    code.shrink_to_fit();
    record->code = std::move(code);
    return record;
  } catch (const std::bad_alloc&) {
    // No room left for the code, the record or the rejected lines: the file is not loaded,
    // as when its lines could not be read.
    failure.fault = assembly_fault::no_memory;
    return nullptr;
  }
}

}  // namespace

outcome<std::vector<std::string>> read_text_lines(const std::string& path) {
  try {
    file_handle file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail("cannot open the file");
    std::vector<std::string> lines;
    piece_splitter splitter(lines);
    std::array<char, 16384> buffer;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
      splitter.add(buffer.data(), got);
    }
    // A read that stops on an error (a folder, a failing disk) is no file to load.
    if (std::ferror(file.get())) return fail("cannot read the file");
    splitter.finish();
    return lines;
  } catch (const std::bad_alloc&) {
    return fail("no memory for the file's lines");
  }
}

std::vector<std::string> split_text_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  piece_splitter splitter(lines);
  splitter.add(bytes.data(), bytes.size());
  splitter.finish();
  return lines;
}

outcome<int32_t> read_sprite_index(const std::string& path) {
  // Not CODE's sprite_number_of, which gives 0 for a name without a number and a number past
  // 32 bits as the largest of its sign: CODE only labels a routine with the number, while BANK
  // numbers the Draw calls by it, so a file it cannot number is refused and stops the loading.
  size_t underscore = path.rfind('_');
  if (underscore == std::string::npos) return fail("no \"_\" in the name");
  std::string_view number = std::string_view(path).substr(underscore + 1);
  size_t dot = number.find('.');
  if (dot == std::string_view::npos) return fail("no \".\" after the last \"_\"");
  std::optional<int64_t> value = read_decimal(number.substr(0, dot));
  if (!value || *value < 0) return fail("no number from 0 to 2147483647 after the last \"_\"");
  return static_cast<int32_t>(*value);
}

outcome<assembled_code, assembly_failure> assemble_code(std::vector<std::string> lines,
                                                        int32_t sprite_index) {
  assembly_failure failure;
  std::unique_ptr<sprite_code> record = assemble_record(lines, sprite_index, failure);
  if (!record) return fail(std::move(failure));
  return assembled_code{std::move(record), std::move(failure.unknown)};
}

load_outcome load_sprite_code(const std::string& path) {
  const outcome<int32_t> sprite_index = read_sprite_index(path);
  if (!sprite_index) return fail(load_failure{load_fault::sprite_index, {}});
  outcome<std::vector<std::string>> lines = read_text_lines(path);
  if (!lines) return fail(load_failure{load_fault::cannot_load, {}});
  assembly_failure failure;
  std::unique_ptr<sprite_code> record = assemble_record(*lines, *sprite_index, failure);
  if (!record) return fail(load_failure{load_fault::cannot_load, std::move(failure.unknown)});
  store(STORE_ADD_SPRITE_CODE, record.release());
  return std::move(failure.unknown);
}
