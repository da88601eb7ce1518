// tavik-preview as a user runs it: any command line over a dispatch source, bank files and
// sprite pictures of any bytes, all read from disk. The command must end with one of its
// exit statuses, leave every file it was given as it was, and whatever it writes must be a
// whole GIF sheet.
//
// The input is parts split by the bytes FF FE FD: the command line (one word a line), the
// dispatch source written as src.txt, then the bank files NAME00.bin, NAME01.bin... (NAME
// from the source's first line) and, for a part that begins "GIF8", a sprite picture
// p_NNN.gif with its code file beside it. Every word that could name a file is taken inside
// the scratch folder, so nothing outside it is written.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gif_announced.h"
#include "picture/picture.h"
#include "preview/preview.h"

namespace {

namespace fs = std::filesystem;

const std::string PART_MARK = "\xFF\xFE\xFD";
// Routines run per input while fuzzing; every run may take a million cycles twice.
size_t max_routines = SIZE_MAX;
// Pictures announcing more pixels are passed over: past a million pixels a picture costs the
// replay tens of seconds under the sanitizers (the reader's own target takes them), and while
// fuzzing the limit is lower still.
size_t pixel_limit = size_t{1} << 20;

const fs::path& scratch_folder() { return ::scratch_folder("tavik_preview_files"); }

// The command on its arguments, its standard output and error sent to /dev/null.
int preview_quietly(const std::vector<std::string>& args) {
  return with_output_to("/dev/null", true, [&] { return preview_command(args); });
}

std::vector<std::string> split(const std::string& text, const std::string& mark) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(mark, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + mark.size();
  }
}

// A word as a path inside the scratch folder: no separator, no way up.
std::string inside(const std::string& word) {
  std::string name = word;
  std::replace(name.begin(), name.end(), '/', '_');
  for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..")) {
    name.replace(at, 2, "__");
  }
  return (scratch_folder() / name).string();
}

bool colour_like(const std::string& word) {
  return !word.empty() && word.size() <= 8 && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// The command line: options kept, every other word taken inside the folder, except the short
// hexadecimal words (colours, scales), which are left as typed but are never a sheet's name.
std::vector<std::string> command_words(const std::string& text) {
  std::vector<std::string> words;
  bool next_is_sheet = false;
  for (std::string word : split(text, "\n")) {
    if (next_is_sheet) {
      word = inside(word);
      next_is_sheet = false;
    } else if (word == "-o" || word == "--output" || word == "--sheet") {
      next_is_sheet = true;
    } else if (word.rfind("--", 0) == 0 && word.find('=') != std::string::npos) {
      const size_t equals = word.find('=');
      const std::string option = word.substr(0, equals);
      if (option == "--output" || option == "--sprites" || option == "--sheet") {
        word = option + "=" + inside(word.substr(equals + 1));
      }
    } else if (word.empty() || (word[0] != '-' && !colour_like(word))) {
      word = inside(word);
    }
    words.push_back(word);
  }
  return words;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines = split(text, "\n");
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  check(bool(out));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A name that makes bank file names inside the folder, or nothing.
bool plain_name(const std::string& name) {
  return !name.empty() && name.size() < 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return c != '/' && c != '\0' && c != '.';
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  max_routines = 3;
  pixel_limit = 1 << 16;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      split(std::string(reinterpret_cast<const char*>(data), size), PART_MARK);
  const fs::path& folder = scratch_folder();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path());

  // What the source names, read as the preview reads it, to name the bank files; and since
  // any given file may be named as the source, the routines of every part are counted, to
  // keep the fuzzer from running thousands of them.
  std::optional<dispatch_tables> tables;
  std::set<std::pair<size_t, int>> routines;
  for (size_t n = 1; n < parts.size(); ++n) {
    outcome<dispatch_tables> read = read_dispatch_lines(lines_of(parts[n]));
    if (!read) continue;
    for (const dispatch_item& item : read->sprites) {
      routines.insert({n * 65536 + size_t(item.bank_number), item.relative_number});
    }
    if (n == 1) tables = std::move(*read);
  }
  if (routines.size() > max_routines) return 0;

  std::map<std::string, std::string> given;
  if (parts.size() > 1) given[(folder / "src.txt").string()] = parts[1];
  int bank = 0, pictures = 0;
  for (size_t n = 2; n < parts.size(); ++n) {
    if (parts[n].rfind("GIF8", 0) == 0) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(parts[n].data());
      if (announced_gif_pixels(bytes, parts[n].size()) > pixel_limit) return 0;
      char name[32];
      std::snprintf(name, sizeof name, "p_%03d", pictures++);
      given[(folder / (std::string(name) + ".gif")).string()] = parts[n];
      given[(folder / (std::string(name) + ".txt")).string()] = "";
    } else if (tables && plain_name(tables->name)) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%02d", bank++);
      given[(folder / (tables->name + digits + ".bin")).string()] = parts[n];
    }
  }
  for (const auto& [path, bytes] : given) write_file(path, bytes);

  const int status = preview_quietly(command_words(parts[0]));
  check(status == 0 || status == 1 || status == 2);
  // A file given stays as it was, unless the command line named it as the sheet.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto found = given.find(entry.path().string());
    if (found != given.end() && read_file(found->first) == found->second) continue;
    const outcome<gif_picture> image = load_gif(entry.path().string());
    check(entry.is_regular_file() && image && image->complete);
  }
  for (const auto& [path, bytes] : given) check(fs::exists(path));
  return 0;
}
