// Turns the example sprite sheet, drawn as text, into the GIF file that Tavik cuts up,
// and writes enlarged PNG copies of sheets and wallpapers for the documentation.
//
//   draw_sheet SHEET_TEXT SHEET_GIF [--colors COLOR_LIST] [--png PNG] [--scale N]
//   draw_sheet --png-from GIF PNG [--scale N]

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "png_writer.h"
#include "sheet_text.h"

namespace {

// parse_options fills this and main reads it: a non-empty png_source selects the GIF to PNG
// conversion. When drawing from text, an empty png_path or colors_path means that output was not
// asked for.
struct options {
  std::string text_path, gif_path, colors_path, png_path, png_source;
  int scale = 4;
};

void print_usage() {
  std::printf(
      "Usage : draw_sheet SHEET_TEXT SHEET_GIF [--colors COLOR_LIST] [--png PNG] [--scale N]\n"
      "        draw_sheet --png-from GIF PNG [--scale N]\n");
}

// Sorts the words into options and plain paths, then checks that the number of paths suits the
// mode. An option takes the next word as its value whatever it looks like. An option with nothing
// after it, or an unknown one, falls through to the "--" test, which refuses the whole command
// line.
bool parse_options(int argc, char** argv, options& chosen) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    bool has_value = i + 1 < argc;
    if (word == "--colors" && has_value) {
      chosen.colors_path = argv[++i];
    } else if (word == "--png" && has_value) {
      chosen.png_path = argv[++i];
    } else if (word == "--png-from" && has_value) {
      chosen.png_source = argv[++i];
    } else if (word == "--scale" && has_value) {
      chosen.scale = std::atoi(argv[++i]);
    } else if (word.rfind("--", 0) == 0) {
      return false;
    } else {
      plain.push_back(word);
    }
  }
  // atoi gives 0 for a word that is not a number, so "--scale big" is refused here just as 0 and
  // 17 are.
  if (chosen.scale < 1 || chosen.scale > 16) return false;
  // With --png-from the single plain path is the PNG to write, and it replaces any path given with
  // --png.
  if (!chosen.png_source.empty()) {
    if (plain.size() != 1) return false;
    chosen.png_path = plain[0];
    return true;
  }
  if (plain.size() != 2) return false;
  chosen.text_path = plain[0];
  chosen.gif_path = plain[1];
  return true;
}

// Binary mode keeps the bytes as they stand; trim_right later drops the carriage returns. An empty
// file gives an empty text and true, and parse_sheet_text then reports that it holds no rows.
bool read_whole_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

// Splits each 0xRRGGBB colour into its components: 0xFF8040 gives 255, 128 and 64. The pixels need
// no conversion, because a legend position is also the palette index.
picture to_picture(const sheet_text& sheet) {
  picture image;
  image.width = sheet.width;
  image.height = sheet.height;
  image.nb_color = static_cast<int32_t>(sheet.colors.size());
  for (size_t i = 0; i < sheet.colors.size(); ++i) {
    image.red[i] = (sheet.colors[i].rgb >> 16) & 0xFF;
    image.green[i] = (sheet.colors[i].rgb >> 8) & 0xFF;
    image.blue[i] = sheet.colors[i].rgb & 0xFF;
  }
  image.data = sheet.pixels;
  return image;
}

// One RRGGBB a line, in legend order: the colour numbers the IIgs palette will give them.
bool write_color_list(const std::string& path, const sheet_text& sheet) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const sheet_color& color : sheet.colors) {
    // Six digits, the newline and the closing null fill the 8 characters exactly. parse_rgb yields
    // nothing above 0xFFFFFF, so the text is never cut.
    char text[8];
    std::snprintf(text, sizeof text, "%06X\n", static_cast<unsigned>(color.rgb));
    out << text;
  }
  return static_cast<bool>(out);
}

// Produces the PNG, the GIF and the colour list in that order. The first failure returns 1 and
// leaves the files already written in place.
int draw_from_text(const options& chosen) {
  std::string text, error;
  if (!read_whole_file(chosen.text_path, text)) {
    std::printf("  Error : Can't read sheet text '%s'.\n", chosen.text_path.c_str());
    return 1;
  }
  std::optional<sheet_text> sheet = parse_sheet_text(text, error);
  if (!sheet) {
    std::printf("  Error : %s: %s.\n", chosen.text_path.c_str(), error.c_str());
    return 1;
  }
  if (!chosen.png_path.empty()) {
    png_picture small{sheet->width, sheet->height, {}, sheet->pixels};
    for (const sheet_color& color : sheet->colors) small.palette.push_back(color.rgb);
    if (!save_png(chosen.png_path, enlarge(small, chosen.scale))) {
      std::printf("  Error : Can't create PNG picture '%s'.\n", chosen.png_path.c_str());
      return 1;
    }
    std::printf("  - enlarged copy: '%s'\n", chosen.png_path.c_str());
  }
  if (!save_gif(chosen.gif_path, to_picture(*sheet))) {
    std::printf("  Error : Can't create sheet picture '%s'.\n", chosen.gif_path.c_str());
    return 1;
  }
  std::printf("  - %dx%d pixels, %d colours: '%s'\n", sheet->width, sheet->height,
              static_cast<int>(sheet->colors.size()), chosen.gif_path.c_str());
  if (!chosen.colors_path.empty()) {
    if (!write_color_list(chosen.colors_path, *sheet)) {
      std::printf("  Error : Can't create colour list '%s'.\n", chosen.colors_path.c_str());
      return 1;
    }
    std::printf("  - colour list: '%s'\n", chosen.colors_path.c_str());
  }
  return 0;
}

// Builds a new palette from the RGB triples, numbering the colours as they first appear from the
// top, so the indexes may differ from those stored in the GIF.
int convert_gif(const options& chosen) {
  const outcome<gif_picture> image = load_gif(chosen.png_source);
  if (!image) {
    std::printf("  Error : Can't load GIF file '%s'.\n", chosen.png_source.c_str());
    return 1;
  }
  png_picture small{image->width, image->height, {}, {}};
  std::map<int32_t, uint8_t> index_of;
  for (size_t at = 0; at + 2 < image->rgb.size(); at += 3) {
    int32_t rgb = packed_color(image->rgb[at], image->rgb[at + 1], image->rgb[at + 2]);
    auto found = index_of.find(rgb);
    if (found == index_of.end()) {
      // Tested before the colour is added, so the highest index is 255 and fits a uint8_t. A 257th
      // distinct colour ends the conversion before any PNG is written.
      if (small.palette.size() == 256) {
        std::printf("  Error : '%s' has more than 256 colours.\n", chosen.png_source.c_str());
        return 1;
      }
      found = index_of.emplace(rgb, static_cast<uint8_t>(small.palette.size())).first;
      small.palette.push_back(rgb);
    }
    small.pixels.push_back(found->second);
  }
  if (!save_png(chosen.png_path, enlarge(small, chosen.scale))) {
    std::printf("  Error : Can't create PNG picture '%s'.\n", chosen.png_path.c_str());
    return 1;
  }
  std::printf("  - enlarged copy: '%s'\n", chosen.png_path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  options chosen;
  if (!parse_options(argc, argv, chosen)) {
    print_usage();
    return 1;
  }
  return chosen.png_source.empty() ? draw_from_text(chosen) : convert_gif(chosen);
}
