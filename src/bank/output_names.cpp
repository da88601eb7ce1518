// Where the bank builder's files go: beside the code files, named for the bank object.

#include <array>
#include <cstdio>

#include "bank/bank.h"
#include "base/platform.h"

std::string bank_file_name(const std::string& path, const std::string& name, int number) {
  // At least two digits, as "%02d" prints them: 00 to 99, then 100 and on.
  std::array<char, 16> digits{};
  std::snprintf(digits.data(), digits.size(), "%02d", number);
  return folder_prefix(path) + name + digits.data() + ".bin";
}

std::string dispatch_source_name(const std::string& path, const std::string& name) {
  return folder_prefix(path) + name + "Src.txt";
}
