// Fixtures of the sheet tests.
#include "sheet_fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#ifdef TAVIK_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace sheet_test {

// Turns rows of symbols into palette pictures and GIF files, and GIF files back into symbols, so
// that tests can state pixels as text. Both writers go through sketch_picture, which numbers the
// colours in the key's order. read_sketch compares colours and not palette indexes, so a file may
// order its palette differently and still read back the same. The other helpers redirect standard
// output around a call, build numbered names and list a folder.
const colour_key& standard_key() {
  static const colour_key key{{'.', BACKGROUND_COLOUR}, {'#', FRAME_COLOUR}, {'a', 0xFF0000},
                              {'b', 0x00FF00},          {'c', 0x0000FF},     {'w', 0xFFFFFF}};
  return key;
}

picture sketch_picture(const sketch& rows, const colour_key& key) {
  picture image;
  image.height = static_cast<int32_t>(rows.size());
  // The first row sets the width for all; pixels are appended without padding, so a row of another
  // length would shift those after it.
  image.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  image.nb_color = static_cast<int32_t>(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Colours are 0xRRGGBB: 0x102030 splits into red 0x10, green 0x20 and blue 0x30.
    image.red[i] = (key[i].second >> 16) & 0xFF;
    image.green[i] = (key[i].second >> 8) & 0xFF;
    image.blue[i] = key[i].second & 0xFF;
  }
  for (const std::string& row : rows) {
    for (char symbol : row) {
      auto entry = std::find_if(key.begin(), key.end(),
                                [symbol](const auto& pair) { return pair.first == symbol; });
      // The pixel is the symbol's position in the key, 2 for 'a' in standard_key. The symbol must
      // be in the key, as one that isn't would get key.size(), an index past the last colour.
      image.data.push_back(static_cast<uint8_t>(entry - key.begin()));
    }
  }
  return image;
}

bool write_sketch(const std::string& path, const sketch& rows, const colour_key& key) {
  return save_gif(path, sketch_picture(rows, key)).has_value();
}

sketch read_sketch(const std::string& path, const colour_key& key) {
  outcome<gif_picture> image = load_gif(path);
  if (!image) return {};
  sketch rows(image->height, std::string(image->width, '?'));
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      // Three bytes a pixel, row after row: in a picture 4 wide, column 1 of row 2 starts at (2 *
      // 4 + 1) * 3 = 27.
      const std::size_t at = (static_cast<std::size_t>(y) * image->width + x) * 3;
      const int32_t colour = packed_color(image->rgb[at], image->rgb[at + 1], image->rgb[at + 2]);
      for (const auto& [symbol, value] : key) {
        // The loop runs through the whole key, so of two symbols with the same colour the later
        // one wins.
        if (value == colour) rows[y][x] = symbol;
      }
    }
  }
  return rows;
}

bool write_sketch_with_giflib(const std::string& path, const sketch& rows, const colour_key& key,
                              int bits) {
#ifdef TAVIK_HAVE_GIFLIB
  const picture image = sketch_picture(rows, key);
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  // giflib makes colour tables only in powers of two: 3 bits give 8 entries, enough for the six
  // colours of standard_key.
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  for (int i = 0; i < (1 << bits) && i < 256; ++i) {
    map->Colors[i].Red = static_cast<GifByteType>(image.red[i]);
    map->Colors[i].Green = static_cast<GifByteType>(image.green[i]);
    map->Colors[i].Blue = static_cast<GifByteType>(image.blue[i]);
  }
  bool written = EGifPutScreenDesc(gif, image.width, image.height, bits, 0, map) == GIF_OK &&
                 EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
  // EGifPutLine takes a pointer to non-const pixels, so each row is copied out of the const
  // picture first.
  std::vector<GifPixelType> line(image.width);
  for (int y = 0; written && y < image.height; ++y) {
    std::copy_n(image.data.begin() + static_cast<std::size_t>(y) * image.width, image.width,
                line.begin());
    written = EGifPutLine(gif, line.data(), image.width) == GIF_OK;
  }
  // giflib keeps its own copy of the table for the screen, so this one is still ours to free.
  GifFreeMapObject(map);
  // The close comes first in the condition so that it also runs after a failed write.
  return EGifCloseFile(gif, &error) == GIF_OK && written;
#else
  (void)path, (void)rows, (void)key, (void)bits;
  return false;
#endif
}

std::string capture_stdout(const std::function<void()>& action) {
  // Text printed earlier may still be buffered; without this flush it would end up in the captured
  // text.
  std::fflush(stdout);
  std::FILE* sink = std::tmpfile();
  const int saved = dup(fileno(stdout));
  dup2(fileno(sink), fileno(stdout));
  action();
  // Flushed before the descriptor is put back, or the end of the action's output would go to the
  // real standard output.
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  std::string text;
  std::rewind(sink);
  // c is an int so that EOF stays distinct from a byte of 0xFF.
  for (int c; (c = std::fgetc(sink)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(sink);
  return text;
}

std::string numbered_gif(const std::string& prefix, std::size_t number, int digits) {
  std::string digits_text = std::to_string(number);
  if (digits_text.size() < static_cast<std::size_t>(digits)) {
    // Pads only short numbers: 7 with 3 digits becomes 007, while 1000 stays as it is.
    digits_text.insert(0, static_cast<std::size_t>(digits) - digits_text.size(), '0');
  }
  return prefix + digits_text + ".gif";
}

std::vector<std::string> file_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted, by character code, to
  // make lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sheet_test
