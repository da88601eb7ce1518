// Where the bank builder's files go and how they are written: whole, or not
// at all, so that a full disk never leaves a cut bank file that looks complete.

#include <cstdio>

#include "bank/bank.h"
#include "front/platform.h"

std::string bank_file_name(const std::string& path, const std::string& name, int number) {
  // At least two digits, as "%02d" prints them: 00 to 99, then 100 and on.
  std::array<char, 16> digits{};
  std::snprintf(digits.data(), digits.size(), "%02d", number);
  return folder_prefix(path) + name + digits.data() + ".bin";
}

std::string dispatch_source_name(const std::string& path, const std::string& name) {
  return folder_prefix(path) + name + "Src.txt";
}

bool write_whole_file(const std::string& file_path, const void* data, size_t size) {
  std::FILE* file = std::fopen(file_path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(data, 1, size, file) == size;
  // The data may still sit in the library's buffer: only a flush and a close
  // that both succeed mean that it reached the file.
  written = std::fflush(file) == 0 && written;
  written = std::fclose(file) == 0 && written;
  if (!written) std::remove(file_path.c_str());
  return written;
}
