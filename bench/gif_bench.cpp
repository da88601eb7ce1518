// The GIF reader and writer side by side with giflib, on six kinds of file that sprite work
// meets, each timed in paired rounds: one Tavik run and one giflib run back to back (their
// order alternating), so that a busy moment of a shared machine slows both alike. Prints the
// medians of each side and of the ratio of the pairs.
//
// The files are written by giflib's own encoder when the program starts, so that neither
// coder reads files of its own making.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/test_picture.h"
#include "picture/gif_reader.h"
#include "picture/picture.h"

#ifdef TAVIK_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

using bytes = std::vector<uint8_t>;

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

/// A picture to be written: its indices, rows from the top, and how many colours it uses.
struct indexed {
  int width = 0, height = 0, colors = 256;
  bool interlaced = false;
  bytes indices;
};

indexed blank(int width, int height, int colors) {
  indexed image;
  image.width = width;
  image.height = height;
  image.colors = colors;
  image.indices.assign(static_cast<size_t>(width) * height, 0);
  return image;
}

uint8_t& at(indexed& image, int x, int y) {
  return image.indices[static_cast<size_t>(y) * image.width + x];
}

/// Broad smooth bands of 256 values, as gradients and painted backgrounds have.
uint8_t band(int x, int y) {
  double wave = 64 * std::sin(x / 97.0) + 64 * std::cos(y / 131.0) + x / 32.0 + y / 48.0;
  return static_cast<uint8_t>(static_cast<int>(wave) & 0xFF);
}

/// A 16-colour sprite of `size` × `size` pixels drawn at (left, top): a round, left-right
/// symmetric body of a few colours with an outline, as the sheets of a game hold.
void draw_sprite(indexed& image, int left, int top, int size, std::mt19937& random) {
  int body = 2 + static_cast<int>(random() % 12), shade = 2 + static_cast<int>(random() % 12);
  double radius = size * (0.30 + (random() % 20) / 100.0);
  for (int y = 0; y < size; ++y) {
    for (int half = 0; half < size / 2; ++half) {
      double dx = half + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
      double distance = std::sqrt(dx * dx + dy * dy);
      int color = 0;
      if (distance < radius - 1)
        color = (y + half) % 5 == 0 ? shade : body;
      else if (distance < radius)
        color = 1;
      if (color != 0 && random() % 16 == 0) color = 14 + static_cast<int>(random() % 2);
      at(image, left + half, top + y) = static_cast<uint8_t>(color);
      at(image, left + size - 1 - half, top + y) = static_cast<uint8_t>(color);
    }
  }
}

indexed blocks_with_noise() {  // (a)
  indexed image = blank(2048, 2048, 16);
  std::mt19937 random(1);
  std::vector<uint8_t> block_color(128 * 128);
  for (auto& color : block_color) color = static_cast<uint8_t>(random() % 16);
  for (int y = 0; y < 2048; ++y) {
    for (int x = 0; x < 2048; ++x) {
      at(image, x, y) = random() % 10 == 0 ? static_cast<uint8_t>(random() % 16)
                                           : block_color[(y / 16) * 128 + x / 16];
    }
  }
  return image;
}

indexed full_noise() {  // (b)
  indexed image = blank(2048, 2048, 256);
  std::mt19937 random(2);
  for (auto& index : image.indices) index = static_cast<uint8_t>(random());
  return image;
}

indexed smooth_bands() {  // (c)
  indexed image = blank(2048, 2048, 256);
  for (int y = 0; y < 2048; ++y) {
    for (int x = 0; x < 2048; ++x) at(image, x, y) = band(x, y);
  }
  return image;
}

indexed sprite_sheet() {  // (d)
  indexed image = blank(1024, 1024, 16);
  std::mt19937 random(4);
  for (int top = 4; top + 16 <= 1024; top += 24) {
    for (int left = 4; left + 16 <= 1024; left += 24) draw_sprite(image, left, top, 16, random);
  }
  return image;
}

std::vector<indexed> small_sprites() {  // (e)
  std::vector<indexed> sprites;
  std::mt19937 random(5);
  for (int i = 0; i < 1000; ++i) {
    sprites.push_back(blank(32, 32, 16));
    draw_sprite(sprites.back(), 0, 0, 32, random);
  }
  return sprites;
}

indexed interlaced_bands() {  // (f)
  indexed image = blank(1024, 1024, 256);
  image.interlaced = true;
  std::mt19937 random(6);
  for (int y = 0; y < 1024; ++y) {
    for (int x = 0; x < 1024; ++x) {
      at(image, x, y) = random() % 50 == 0 ? static_cast<uint8_t>(random()) : band(2 * x, 2 * y);
    }
  }
  return image;
}

/// The picture's palette: the same 256 distinct colours as the tests' pictures.
const picture& palette() {
  static const picture colors = tavik_test::ramp_picture(1, 1, {0});
  return colors;
}

#ifdef TAVIK_HAVE_GIFLIB

int append_to_bytes(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<bytes*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

/// The GIF giflib writes of `image`, with a colour table of exactly its colours.
bytes giflib_encode_bytes(const indexed& image) {
  std::vector<GifColorType> colors(static_cast<size_t>(image.colors));
  for (int i = 0; i < image.colors; ++i) {
    colors[i] = {static_cast<GifByteType>(palette().red[i]),
                 static_cast<GifByteType>(palette().green[i]),
                 static_cast<GifByteType>(palette().blue[i])};
  }
  ColorMapObject* map = GifMakeMapObject(image.colors, colors.data());
  bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append_to_bytes, &error);
  bool ok =
      gif != nullptr && EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map) == GIF_OK &&
      EGifPutImageDesc(gif, 0, 0, image.width, image.height, image.interlaced, nullptr) == GIF_OK;
  // An interlaced image's data holds its rows pass by pass.
  std::vector<int> rows;
  if (image.interlaced) {
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (int row = start; row < image.height; row += step) rows.push_back(row);
    }
  } else {
    for (int row = 0; row < image.height; ++row) rows.push_back(row);
  }
  bytes line(static_cast<size_t>(image.width));
  for (int row : rows) {
    if (!ok) break;
    std::copy_n(image.indices.begin() + static_cast<long>(row) * image.width, image.width,
                line.begin());
    ok = EGifPutLine(gif, line.data(), image.width) == GIF_OK;
  }
  if (gif == nullptr || EGifCloseFile(gif, &error) != GIF_OK || !ok) {
    std::fprintf(stderr, "giflib could not write a sample\n");
    std::exit(1);
  }
  GifFreeMapObject(map);
  return out;
}

/// A GIF held in memory, read by giflib through its input callback.
struct memory_reader {
  const bytes* file;
  size_t next = 0;
};

int read_from_memory(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<memory_reader*>(gif->UserData);
  size_t part = std::min(static_cast<size_t>(count), reader->file->size() - reader->next);
  std::copy_n(reader->file->data() + reader->next, part, out);
  reader->next += part;
  return static_cast<int>(part);
}

/// giflib's way to what load_gif gives: DGifSlurp, then each index through the colour table
/// into a buffer of red, green and blue. Gives the buffer, empty when giflib fails.
std::unique_ptr<uint8_t[]> giflib_rgb(GifFileType* gif, size_t* size = nullptr) {
  int error = 0;
  std::unique_ptr<uint8_t[]> rgb;
  if (gif != nullptr && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    size_t pixels = static_cast<size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
    rgb.reset(new uint8_t[pixels * 3]);
    for (size_t i = 0; i < pixels; ++i) {
      const GifColorType& color = map->Colors[image.RasterBits[i]];
      rgb[i * 3] = color.Red;
      rgb[i * 3 + 1] = color.Green;
      rgb[i * 3 + 2] = color.Blue;
    }
    if (size != nullptr) *size = pixels * 3;
  }
  if (gif != nullptr) DGifCloseFile(gif, &error);
  return rgb;
}

std::unique_ptr<uint8_t[]> giflib_load(const std::string& path, size_t* size = nullptr) {
  int error = 0;
  return giflib_rgb(DGifOpenFileName(path.c_str(), &error), size);
}

std::unique_ptr<uint8_t[]> giflib_load_bytes(const bytes& file, size_t* size = nullptr) {
  memory_reader reader{&file};
  int error = 0;
  return giflib_rgb(DGifOpen(&reader, read_from_memory, &error), size);
}

/// The writer's picture written the way giflib writes one: line by line.
void giflib_save(const std::string& path, const picture& image) {
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i) {
    colors[i] = {static_cast<GifByteType>(image.red[i]), static_cast<GifByteType>(image.green[i]),
                 static_cast<GifByteType>(image.blue[i])};
  }
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  std::vector<GifPixelType> line(static_cast<size_t>(image.width));
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  bool ok = gif != nullptr &&
            EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < image.height; ++y) {
    std::copy_n(image.data.begin() + static_cast<long>(y) * image.width, image.width, line.begin());
    ok = EGifPutLine(gif, line.data(), image.width) == GIF_OK;
  }
  if (gif != nullptr) EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  if (!ok) std::fprintf(stderr, "giflib could not write %s\n", path.c_str());
}

#endif

double milliseconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  std::chrono::duration<double, std::milli> taken = std::chrono::steady_clock::now() - start;
  return taken.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// One line of the table: a kind of work done by both sides, and the ratio it should reach.
struct comparison {
  std::string name;
  std::function<void()> tavik, giflib;
  double target = 0;  // 0: none
};

void run_paired_rounds(const comparison& work, int rounds) {
  std::vector<double> ours, theirs, ratios;
  work.tavik();  // a first run of each warms the caches and the allocator
  work.giflib();
  for (int round = 0; round < rounds; ++round) {
    double tavik_ms, giflib_ms;
    if (round % 2 == 0) {
      tavik_ms = milliseconds(work.tavik);
      giflib_ms = milliseconds(work.giflib);
    } else {
      giflib_ms = milliseconds(work.giflib);
      tavik_ms = milliseconds(work.tavik);
    }
    ours.push_back(tavik_ms);
    theirs.push_back(giflib_ms);
    ratios.push_back(tavik_ms / giflib_ms);
  }
  double ratio = median(ratios);
  char target[16] = "";
  if (work.target > 0) {
    std::snprintf(target, sizeof target, "%s %.2f", ratio <= work.target ? "<=" : ">", work.target);
  }
  std::printf("| %-44s | %8.2f | %8.2f | %5.2f | %s |\n", work.name.c_str(), median(ours),
              median(theirs), ratio, target);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef TAVIK_HAVE_GIFLIB
  (void)argc;
  (void)argv;
  std::printf("giflib not found at build time: nothing to compare with\n");
  return 0;
#else
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<std::string> written;
  auto file_of = [&](const std::string& name, const indexed& image) {
    std::string path = bench_path(name);
    bytes content = giflib_encode_bytes(image);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    std::fclose(file);
    written.push_back(path);
    return path;
  };
  std::string file_a = file_of("blocks", blocks_with_noise());
  std::string file_b = file_of("noise", full_noise());
  std::string file_c = file_of("bands", smooth_bands());
  std::string file_d = file_of("sheet", sprite_sheet());
  std::string file_f = file_of("interlaced", interlaced_bands());
  std::vector<bytes> sprites;
  for (const indexed& sprite : small_sprites()) sprites.push_back(giflib_encode_bytes(sprite));

  // Both sides must see the same colours, or the comparison means nothing.
  for (const std::string& path : {file_a, file_b, file_c, file_d, file_f}) {
    size_t size = 0;
    auto theirs = giflib_load(path, &size);
    auto ours = load_gif(path);
    if (!ours || !theirs || ours->rgb.size() != size ||
        !std::equal(ours->rgb.begin(), ours->rgb.end(), theirs.get())) {
      std::fprintf(stderr, "load_gif and giflib disagree on %s\n", path.c_str());
      return 1;
    }
  }

  for (const bytes& file : sprites) {
    size_t size = 0;
    auto theirs = giflib_load_bytes(file, &size);
    auto ours = load_gif_bytes(file.data(), file.size());
    if (!ours || !theirs || ours->rgb.size() != size ||
        !std::equal(ours->rgb.begin(), ours->rgb.end(), theirs.get())) {
      std::fprintf(stderr, "load_gif_bytes and giflib disagree on a sprite\n");
      return 1;
    }
  }

  auto tavik_file = [](const std::string& path) {
    return [path] {
      auto image = load_gif(path);
      if (!image) std::exit(1);
      benchmark::DoNotOptimize(image->rgb.data());
    };
  };
  auto giflib_file = [](const std::string& path) {
    return [path] {
      auto rgb = giflib_load(path);
      if (!rgb) std::exit(1);
      benchmark::DoNotOptimize(rgb.get());
    };
  };
  auto tavik_sprites = [&sprites] {
    for (const bytes& file : sprites) {
      auto image = load_gif_bytes(file.data(), file.size());
      if (!image) std::exit(1);
      benchmark::DoNotOptimize(image->rgb.data());
    }
  };
  auto giflib_sprites = [&sprites] {
    for (const bytes& file : sprites) {
      auto rgb = giflib_load_bytes(file);
      if (!rgb) std::exit(1);
      benchmark::DoNotOptimize(rgb.get());
    }
  };

  // The writer on a 2048 × 2048 picture of 256 colours, once noise and once smooth bands.
  picture noise = tavik_test::ramp_picture(2048, 2048, full_noise().indices);
  picture gentle = tavik_test::ramp_picture(2048, 2048, smooth_bands().indices);
  auto tavik_save = [](const picture& image, std::string path) {
    return [&image, path] {
      if (!save_gif(path, image)) std::exit(1);
    };
  };
  auto giflib_save_of = [](const picture& image, std::string path) {
    return [&image, path] { giflib_save(path, image); };
  };
  for (const char* name : {"out-tavik", "out-giflib"}) written.push_back(bench_path(name));

  const std::vector<comparison> table = {
      {"(a) 2048², 16 colours, 16×16 blocks, 10 % noise", tavik_file(file_a), giflib_file(file_a),
       0.29},
      {"(b) 2048², noise of 256 colours", tavik_file(file_b), giflib_file(file_b), 0.46},
      {"(c) 2048², 256 colours, smooth bands", tavik_file(file_c), giflib_file(file_c), 0.29},
      {"(d) 1024² sheet of 16×16 sprites, 16 colours", tavik_file(file_d), giflib_file(file_d),
       0.24},
      {"(e) 1000 sprites of 32×32 from memory", tavik_sprites, giflib_sprites, 0.28},
      {"(f) 1024² interlaced bands, 2 % noise", tavik_file(file_f), giflib_file(file_f), 0.32},
      {"write 2048² noise", tavik_save(noise, bench_path("out-tavik")),
       giflib_save_of(noise, bench_path("out-giflib"))},
      {"write 2048² smooth bands", tavik_save(gentle, bench_path("out-tavik")),
       giflib_save_of(gentle, bench_path("out-giflib"))},
  };
  std::printf("Files in %s; %d paired rounds, medians\n\n", bench_folder().c_str(), rounds);
  std::printf("| %-44s | %8s | %8s | %5s | %s |\n", "kind", "tavik ms", "giflib ms", "ratio",
              "target");
  std::printf("|---|---|---|---|---|\n");
  for (const comparison& line : table) run_paired_rounds(line, rounds);
  for (const std::string& path : written) std::remove(path.c_str());
  return 0;
#endif
}
