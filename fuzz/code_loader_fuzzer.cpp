// Code files of any bytes under names of any bytes: loading must neither crash
// nor write past the code buffer, and must add a record exactly when it says so.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/bank/text_line_model.h"
#include "bank/bank.h"
#include "base/store.h"

namespace {

std::string& folder_path() {
  static std::string path;
  return path;
}

// The folder goes when the process ends; each input's file is removed after it.
void remove_work_folder() { rmdir(folder_path().c_str()); }

// A folder of this process's own for the one file each input becomes.
const std::string& work_folder() {
  static const std::string folder = [] {
    std::string path = "/tmp/tavik_code_loader_fuzz_" + std::to_string(getpid());
    if (mkdir(path.c_str(), 0700) != 0) std::abort();
    folder_path() = path;
    std::atexit(remove_work_folder);
    // The loader reports on standard output; thousands of inputs a second need no reading.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    store(STORE_INIT);
    return path;
  }();
  return folder;
}

// The input's first line names the file (kept inside the folder); the rest is its text.
std::string file_name(const std::string& first_line) {
  std::string name = first_line.substr(0, 64);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = 'x';
  }
  if (name.empty() || name == "." || name == "..") name = "code_1.txt";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = work_folder();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t line_end = input.find('\n');
  std::string name = file_name(input.substr(0, line_end));
  std::string text = line_end == std::string::npos ? std::string() : input.substr(line_end + 1);
  std::string path = folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);

  // The streaming reader must agree with the plain reading of the same bytes.
  const outcome<std::vector<std::string>> lines = read_text_lines(path);
  if (!lines || *lines != bank_test::model_text_lines(text)) std::abort();
  // The reading of the same bytes in memory, which tavik-build assembles, agrees with both.
  if (split_text_lines(text) != *lines) std::abort();

  int32_t before = 0;
  store(STORE_GET_NB_SPRITE_CODE, &before);
  const bool loaded = load_sprite_code(path).has_value();
  int32_t after = 0;
  store(STORE_GET_NB_SPRITE_CODE, &after);
  if (after != before + (loaded ? 1 : 0)) std::abort();
  if (loaded) {
    sprite_code* record = nullptr;
    store(STORE_GET_SPRITE_CODE, &after, &record);
    if (record == nullptr || record->code_size < 0 || record->code_size > BANK_SIZE) std::abort();
    if (record->sprite_index < 0 || !read_sprite_index(path) ||
        record->sprite_index != *read_sprite_index(path)) {
      std::abort();
    }
    if (record->code.size() != static_cast<size_t>(record->code_size)) std::abort();
    // No line gives more than four bytes, and only a line of three characters gives any.
    if (static_cast<size_t>(record->code_size) > MAX_LINE_BYTES * (text.size() / 3 + 1)) {
      std::abort();
    }
  }
  store(STORE_FREE_SPRITE_CODE);
  std::remove(path.c_str());
  return 0;
}
