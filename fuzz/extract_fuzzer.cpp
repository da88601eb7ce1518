// Sheets of any pixels: EXTRACT must write exactly the sprites and the frame file that
// the plain rules give (every search from the top-left corner, every line read whole).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/sheet/plain_extraction.h"
#include "picture/picture.h"
#include "sheet/sheet.h"

namespace {

namespace fs = std::filesystem;

constexpr char symbols[] = ".#abc";
constexpr int32_t colours[] = {0x000000, 0xFF00FF, 0xFF0000, 0x00FF00, 0x0000FF};

// One scratch folder for the whole process, removed when it ends.
struct scratch_folder {
  fs::path path = fs::temp_directory_path() / ("tavik-extract-fuzz-" + std::to_string(getpid()));
  scratch_folder() { fs::create_directories(path); }
  ~scratch_folder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

// Runs the extraction with its messages sent to /dev/null.
int extract_quietly(const std::string& path) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  std::FILE* sink = std::fopen("/dev/null", "w");
  dup2(fileno(sink), STDOUT_FILENO);
  const int result = extract_sprites(path, colours[0], colours[1]);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(sink);
  return result;
}

std::vector<std::string> read_rows(const std::string& path) {
  std::unique_ptr<rgb_image> image = load_gif(path);
  std::vector<std::string> rows;
  if (!image) return rows;
  for (int y = 0; y < image->height; ++y) {
    std::string row;
    for (int x = 0; x < image->width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * image->width + x) * 3;
      const int32_t colour = image->rgb[at] << 16 | image->rgb[at + 1] << 8 | image->rgb[at + 2];
      char symbol = '?';
      for (int i = 0; i < 5; ++i) {
        if (colours[i] == colour) symbol = symbols[i];
      }
      row.push_back(symbol);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] % 40;
  const int height = 1 + data[1] % 40;
  // Background most often, so that sprites stand apart; the frame colour next.
  constexpr uint8_t index_of[10] = {0, 0, 0, 0, 0, 1, 1, 2, 3, 4};
  std::vector<std::string> sheet(height, std::string(width, '.'));
  picture image;
  image.width = width;
  image.height = height;
  image.nb_color = 5;
  for (int i = 0; i < 5; ++i) {
    image.red[i] = colours[i] >> 16 & 0xFF;
    image.green[i] = colours[i] >> 8 & 0xFF;
    image.blue[i] = colours[i] & 0xFF;
  }
  image.data.assign(static_cast<std::size_t>(width) * height, 0);
  for (std::size_t at = 0; at < image.data.size() && at + 2 < size; ++at) {
    image.data[at] = index_of[data[at + 2] % 10];
    sheet[at / width][at % width] = symbols[image.data[at]];
  }
  static scratch_folder scratch;
  const fs::path& folder = scratch.path;
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
  const std::string path = (folder / "f.gif").string();
  if (save_gif(path, image) != 0) std::abort();
  // A sheet without a background pixel is refused and gives no file.
  const bool has_background =
      std::find(image.data.begin(), image.data.end(), 0) != image.data.end();
  if (extract_quietly(path) != (has_background ? 0 : 2)) std::abort();
  if (!has_background) {
    if (std::distance(fs::directory_iterator(folder), fs::directory_iterator()) != 1) std::abort();
    return 0;
  }

  const sheet_test::plain_extraction expected = sheet_test::extract_plainly(sheet);
  for (std::size_t i = 0; i < expected.sprites.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f_spr_%03zu.gif", i);
    if (read_rows((folder / name).string()) != expected.sprites[i]) std::abort();
  }
  char next[32];
  std::snprintf(next, sizeof next, "f_spr_%03zu.gif", expected.sprites.size());
  if (fs::exists(folder / next)) std::abort();
  if (read_rows((folder / "f_frame.gif").string()) != expected.frame_file) std::abort();
  return 0;
}
