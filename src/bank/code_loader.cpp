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

}  // namespace

std::optional<std::vector<std::string>> read_text_lines(const std::string& path) {
  try {
    file_handle file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    std::vector<std::string> lines;
    piece_splitter splitter(lines);
    std::array<char, 16384> buffer;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
      splitter.add(buffer.data(), got);
    }
    // A read that stops on an error (a folder, a failing disk) is no file to load.
    if (std::ferror(file.get())) return std::nullopt;
    splitter.finish();
    return lines;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<int32_t> read_sprite_index(const std::string& path) {
  size_t underscore = path.rfind('_');
  if (underscore == std::string::npos) return std::nullopt;
  std::string_view number = std::string_view(path).substr(underscore + 1);
  size_t dot = number.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::optional<int64_t> value = read_decimal(number.substr(0, dot));
  if (!value || *value < 0) return std::nullopt;
  return static_cast<int32_t>(*value);
}

load_report load_sprite_code(const std::string& path) {
  load_report report;
  std::optional<int32_t> sprite_index = read_sprite_index(path);
  if (!sprite_index) {
    report.failure = load_failure::sprite_index;
    return report;
  }
  std::optional<std::vector<std::string>> lines = read_text_lines(path);
  std::unique_ptr<sprite_code> record(lines ? new (std::nothrow) sprite_code() : nullptr);
  if (!record) {
    report.failure = load_failure::cannot_load;
    return report;
  }
  record->sprite_index = *sprite_index;
  try {
    for (std::string& line : *lines) {
      std::array<uint8_t, MAX_LINE_BYTES> bytes{};
      std::optional<int> nb_byte = assemble_line(line, bytes);
      if (!nb_byte) {
        // A rejected line gives no bytes; the loading goes on with the next one.
        report.unknown_lines.push_back(std::move(line));
        continue;
      }
      // A routine longer than a bank's code buffer could never be packed; the file
      // is refused whole rather than cut, and nothing is written past the buffer.
      if (record->code_size + *nb_byte > BANK_SIZE) {
        report.failure = load_failure::cannot_load;
        return report;
      }
      for (int i = 0; i < *nb_byte; ++i) record->code[record->code_size++] = bytes[i];
    }
  } catch (const std::bad_alloc&) {
    // No room left to keep the rejected lines: the file is not loaded, as when its
    // lines could not be read.
    report.failure = load_failure::cannot_load;
    return report;
  }
  // A routine of no byte would share its entry with the next routine, which Draw would then
  // run for this sprite's number.
  if (record->code_size == 0) {
    report.failure = load_failure::cannot_load;
    return report;
  }
  store(STORE_ADD_SPRITE_CODE, record.release());
  return report;
}
