// Where the bank builder's files go: beside the code files, named for the bank object.

#include "bank/bank.h"
#include "base/number_text.h"
#include "base/platform.h"

std::string bank_file_name(const std::string& path, const std::string& name, int number) {
  // At least two digits: 00 to 99, then 100 and on.
  return folder_prefix(path) + name + decimal_text(int64_t(number), 2) + ".bin";
}

std::string dispatch_source_name(const std::string& path, const std::string& name) {
  return folder_prefix(path) + name + "Src.txt";
}
