// Decoding and encoding a 2048 × 2048 picture of 256 colours, once noise and once a
// smooth, compressible picture, side by side with giflib; prints the time ratios.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/test_picture.h"
#include "picture/picture.h"

#ifdef TAVIK_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

constexpr int side = 2048;

picture make_picture(bool smooth) {
  std::vector<uint8_t> data(static_cast<size_t>(side) * side);
  std::mt19937 random(42);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Smooth: broad bands of one value, as drawn sprite sheets and gradients are.
      double wave = 64 * std::sin(x / 97.0) + 64 * std::cos(y / 131.0) + x / 32.0 + y / 48.0;
      data[static_cast<size_t>(y) * side + x] =
          smooth ? static_cast<uint8_t>(static_cast<int>(wave) & 0xFF)
                 : static_cast<uint8_t>(random());
    }
  }
  return tavik_test::ramp_picture(side, side, std::move(data));
}

const picture& sample(bool smooth) {
  static const picture noise = make_picture(false);
  static const picture gentle = make_picture(true);
  return smooth ? gentle : noise;
}

/// The folder of the benchmark's files: TAVIK_BENCH_DIR when set, else a memory file system
/// when there is one, so that the figures compare the coders rather than the disk.
std::filesystem::path bench_folder() {
  if (const char* chosen = std::getenv("TAVIK_BENCH_DIR")) return chosen;
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

std::string bench_path(const std::string& name) {
  static const std::filesystem::path folder = bench_folder();
  return (folder / ("tavik-bench-" + name + ".gif")).string();
}

/// The file both decoders read: written once by save_gif.
const std::string& sample_file(bool smooth) {
  static const std::string noise = [] {
    std::string path = bench_path("noise-in");
    save_gif(path, sample(false));
    return path;
  }();
  static const std::string gentle = [] {
    std::string path = bench_path("smooth-in");
    save_gif(path, sample(true));
    return path;
  }();
  return smooth ? gentle : noise;
}

void tavik_decode(benchmark::State& state, bool smooth) {
  const std::string& path = sample_file(smooth);
  for (auto _ : state) {
    auto image = load_gif(path);
    if (!image) state.SkipWithError("load_gif failed");
    benchmark::DoNotOptimize(image);
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

void tavik_encode(benchmark::State& state, bool smooth) {
  std::string path = bench_path(smooth ? "smooth-out" : "noise-out");
  for (auto _ : state) {
    if (save_gif(path, sample(smooth)) != 0) state.SkipWithError("save_gif failed");
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

#ifdef TAVIK_HAVE_GIFLIB

void giflib_decode(benchmark::State& state, bool smooth) {
  const std::string& path = sample_file(smooth);
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) state.SkipWithError("DGifSlurp failed");
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

void giflib_encode(benchmark::State& state, bool smooth) {
  const picture& image = sample(smooth);
  std::string path = bench_path(smooth ? "smooth-giflib" : "noise-giflib");
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i) {
    colors[i] = {static_cast<GifByteType>(image.red[i]), static_cast<GifByteType>(image.green[i]),
                 static_cast<GifByteType>(image.blue[i])};
  }
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  std::vector<GifPixelType> line(side);
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    bool ok = gif != nullptr && EGifPutScreenDesc(gif, side, side, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < side; ++y) {
      std::copy_n(image.data.begin() + static_cast<long>(y) * side, side, line.begin());
      ok = EGifPutLine(gif, line.data(), side) == GIF_OK;
    }
    if (gif == nullptr || EGifCloseFile(gif, &error) != GIF_OK || !ok) {
      state.SkipWithError("giflib encoder failed");
    }
  }
  GifFreeMapObject(map);
  state.SetItemsProcessed(state.iterations() * side * side);
}

#endif

/// Remembers each benchmark's time so that the ratios can be printed after the run.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions the median stands for the benchmark; a single run stands for itself.
      bool representative = run.aggregate_name.empty() || run.aggregate_name == "median";
      if (!run.error_occurred && representative) {
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratios() const {
    std::printf("\nTime of tavik / time of giflib (below 1: tavik is faster)\n");
    for (const char* kind : {"decode", "encode"}) {
      for (const char* picture_kind : {"noise", "smooth"}) {
        std::string suffix = std::string(kind) + "/" + picture_kind;
        auto ours = times_.find("tavik_" + suffix);
        auto theirs = times_.find("giflib_" + suffix);
        if (ours == times_.end() || theirs == times_.end()) continue;
        std::printf("  %-14s %.2f\n", suffix.c_str(), ours->second / theirs->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  for (bool smooth : {false, true}) {
    const char* name = smooth ? "smooth" : "noise";
    benchmark::RegisterBenchmark((std::string("tavik_decode/") + name).c_str(), tavik_decode,
                                 smooth)
        ->Unit(benchmark::kMillisecond);
#ifdef TAVIK_HAVE_GIFLIB
    benchmark::RegisterBenchmark((std::string("giflib_decode/") + name).c_str(), giflib_decode,
                                 smooth)
        ->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark((std::string("tavik_encode/") + name).c_str(), tavik_encode,
                                 smooth)
        ->Unit(benchmark::kMillisecond);
#ifdef TAVIK_HAVE_GIFLIB
    benchmark::RegisterBenchmark((std::string("giflib_encode/") + name).c_str(), giflib_encode,
                                 smooth)
        ->Unit(benchmark::kMillisecond);
#endif
  }
  // The machine may be shared: unless told otherwise, each benchmark runs five times,
  // interleaved with the others, and the medians are compared.
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  if (argc == 1) {
    arguments.insert(arguments.end(), {interleave.data(), repetitions.data(), aggregates.data()});
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\nFiles in %s\n", bench_path("x").c_str());
  reporter.print_ratios();
#ifndef TAVIK_HAVE_GIFLIB
  std::printf("giflib not found at build time: no ratios\n");
#endif
  for (const char* name :
       {"noise-in", "smooth-in", "noise-out", "smooth-out", "noise-giflib", "smooth-giflib"}) {
    std::remove(bench_path(name).c_str());
  }
  return 0;
}
