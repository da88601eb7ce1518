// Replays fuzzer inputs without libFuzzer: every file named on the command line,
// or found in a folder named there, is handed once to the target.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replay(const std::filesystem::path& file, int& count) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  ++count;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path target(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(target, error)) {
        if (entry.is_regular_file()) replay(entry.path(), count);
      }
    } else if (std::filesystem::is_regular_file(target, error)) {
      replay(target, count);
    } else {
      std::printf("skipped: %s is absent\n", argv[i]);
    }
  }
  std::printf("replayed %d inputs\n", count);
  return 0;
}
