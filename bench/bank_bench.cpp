// BANK on batches of code files of mixed sizes: loading, packing and the whole
// command, beside the bare first-fit walk that the packing cannot avoid.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "base/store.h"

namespace {

namespace fs = std::filesystem;

constexpr int MAX_FILES = 4000;

// Code files written once for every benchmark of this run, and removed at exit.
class code_batch {
 public:
  code_batch() {
    folder_ = fs::temp_directory_path() / ("tavik_bank_bench_" + std::to_string(getpid()));
    fs::create_directories(folder_);
    std::mt19937 random(4711);
    for (int i = 0; i < MAX_FILES; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "spr_%04d.txt", i);
      paths_.push_back((folder_ / name).string());
      std::FILE* file = std::fopen(paths_.back().c_str(), "wb");
      std::string text = code_file(random, i);
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
      text_bytes_ += text.size();
    }
  }
  ~code_batch() {
    std::error_code error;
    fs::remove_all(folder_, error);
  }

  const std::vector<std::string>& paths() const { return paths_; }
  std::string wildcard() const { return (folder_ / "spr_*.txt").string(); }

 private:
  // Mostly small sprites, some medium, a few as large as a screen third.
  static int code_size(std::mt19937& random) {
    int pick = static_cast<int>(random() % 100);
    if (pick < 70) return 100 + static_cast<int>(random() % 1400);
    if (pick < 95) return 1500 + static_cast<int>(random() % 6500);
    return 8000 + static_cast<int>(random() % 22000);
  }

  static std::string code_file(std::mt19937& random, int number) {
    static const std::vector<std::pair<const char*, int>> lines = {
        {"\tPEA\t$1234\n", 3},      {"\tPHX\t\n", 1},       {"\tPHY\t\n", 1},
        {"\tPHD\t\n", 1},           {"\tLDA\t#$5678\n", 3}, {"\tSTA\t$2A,S\n", 2},
        {"\tLDA\t$2C,S\n", 2},      {"\tAND\t#$F00F\n", 3}, {"\tORA\t#$0990\n", 3},
        {"\tTSC\t\t; Line 3\n", 1}, {"\tADC\t#$00A0\n", 3}, {"\tTCS\t\n", 1},
    };
    char first[64];
    std::snprintf(first, sizeof first, "Spr_%03d\tCLC\t\t; 32x32, 0 bytes, 0 cycles\n", number);
    std::string text = first;
    int target = code_size(random);
    for (int size = 0; size < target;) {
      const auto& line = lines[random() % lines.size()];
      text += line.first;
      size += line.second;
    }
    text += "\tRTL\t\n\t\t\n*-------------------------------\t\t\n";
    return text;
  }

  fs::path folder_;
  std::vector<std::string> paths_;
  size_t text_bytes_ = 0;
};

const code_batch& batch() {
  static code_batch instance;
  return instance;
}

void load_files(int count) {
  for (int i = 0; i < count; ++i) (void)load_sprite_code(batch().paths()[static_cast<size_t>(i)]);
}

// The number of banks a packing gave; 0 when none could be made.
int banks_of(const bank_outcome& banks) { return banks ? banks->nb_bank : 0; }

void BM_LoadCodeFiles(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    store(STORE_INIT);
    load_files(count);
    store(STORE_FREE);
  }
  state.SetComplexityN(count);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_PackBanks(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  store(STORE_INIT);
  load_files(count);
  sort_sprite_code(compare_code_size);
  int nb_bank = 0;
  for (auto _ : state) nb_bank = banks_of(build_banks(batch().wildcard(), "Bench"));
  store(STORE_FREE);
  state.counters["banks"] = nb_bank;
  state.SetComplexityN(count);
  state.SetItemsProcessed(state.iterations() * count);
}

// The first-fit walk alone: every bank looks at every record, with no copying
// and no file; it is what the packing's shape (banks × records) costs at least.
void BM_FirstFitWalk(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  store(STORE_INIT);
  load_files(count);
  sort_sprite_code(compare_code_size);
  std::vector<int32_t> sizes;
  int64_t total = 0;
  for (int32_t position = 1; position <= count; ++position) {
    sprite_code* record = nullptr;
    store(STORE_GET_SPRITE_CODE, &position, &record);
    sizes.push_back(record->code_size);
    total += record->code_size;
  }
  store(STORE_FREE);
  int nb_regular = static_cast<int>(total / BANK_SIZE) + 1;
  for (auto _ : state) {
    std::vector<int32_t> bank_of(sizes.size(), -1);
    for (int bank = 0; bank <= nb_regular; ++bank) {
      int32_t free_room = BANK_SIZE - BANK_HEADER_SIZE;
      for (size_t i = 0; i < sizes.size(); ++i) {
        if (bank_of[i] == -1 && sizes[i] < free_room - 2) {
          bank_of[i] = bank;
          free_room -= sizes[i] + 2;
        }
      }
    }
    benchmark::DoNotOptimize(bank_of.data());
  }
  state.SetComplexityN(count);
}

// The whole command after the file list: load, sort, pack, sort, dispatch source.
void BM_BankCommand(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    store(STORE_INIT);
    load_files(count);
    sort_sprite_code(compare_code_size);
    int nb_bank = banks_of(build_banks(batch().wildcard(), "Bench"));
    sort_sprite_code(compare_sprite_index);
    (void)write_dispatch_source("Bench", batch().wildcard(), nb_bank);
    store(STORE_FREE);
  }
  state.SetComplexityN(count);
  state.SetItemsProcessed(state.iterations() * count);
}

void batch_sizes(benchmark::internal::Benchmark* bench) {
  for (int count : {250, 500, 1000, 2000, 4000}) bench->Arg(count);
}

BENCHMARK(BM_LoadCodeFiles)->Apply(batch_sizes)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBanks)->Apply(batch_sizes)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFitWalk)->Apply(batch_sizes)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BankCommand)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The code files are written before any timing starts.
  batch();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
