// The program's one control loop: banner, command recognised by its word and
// parameter count, colours checked, file list built, handlers called.

#include "front/dispatcher.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_command.h"
#include "base/arguments.h"
#include "base/platform.h"
#include "base/store.h"
#include "compiler/compiler.h"
#include "sheet/sheet.h"

namespace {

// Pixel values are 4 bits: a routine can draw at most 16 listed colours.
constexpr size_t MAX_LISTED_COLORS = 16;

constexpr int STATUS_DONE = 0;
constexpr int STATUS_USAGE = 1;
constexpr int STATUS_NO_FILE_LIST = 2;

// The words of one command line: word 0 for the usage text, the parameters
// after the command word (parameter 1 is params[0]).
struct command_line {
  std::string program;
  std::vector<std::string> params;
};

// One usage line: the text before word 0 and the text after it; a separator
// line names no program and has no tail.
struct usage_line {
  const char* lead;
  const char* tail;
};

constexpr const char* INDENT = "          ";

constexpr usage_line USAGE_LINES[] = {
    {"  Usage : ", " COMMAND   <param_1> <param_2> <param_3>...\n"},
    {INDENT, " EXTRACT   <sprite_file(s)_path> <background_color_RRGGBB> <frame_color_RRGGBB>.\n"},
    {"          ----\n", nullptr},
    {INDENT, " MIRROR    <sprite_file(s)_path> <background_color_RRGGBB>.\n"},
    {INDENT, " FLIP      <sprite_file(s)_path> <background_color_RRGGBB>.\n"},
    {INDENT, " ODD       <sprite_file(s)_path> <background_color_RRGGBB>.\n"},
    {"          ----\n", nullptr},
    {INDENT, " UNIQUE    <sprite_file(s)_path>.\n"},
    {INDENT, " RENAME    <file(s)_path>        <new_name>.\n"},
    {INDENT, " WALLPAPER <sprite_file(s)_path> <background_color_RRGGBB> <frame_color_RRGGBB>.\n"},
    {"          ----\n", nullptr},
    {INDENT,
     " CODE [-V] <sprite_file(s)_path> <background_color_RRGGBB> <color_0_RRGGBB> "
     "<color_1_RRGGBB>...\n"},
    {INDENT, " BANK      <sprite_code(s)_path> <bank_object_name>.\n"},
    {"          ----\n", nullptr},
};

void print_usage(const std::string& program) {
  for (const usage_line& line : USAGE_LINES) {
    if (line.tail == nullptr) {
      std::printf("%s", line.lead);
    } else {
      std::printf("%s%s%s", line.lead, program.c_str(), line.tail);
    }
  }
}

// Builds the list or reports the path as typed; nothing means status 2.
std::optional<std::vector<std::string>> file_list_or_report(const std::string& path) {
  auto list = build_file_list(path);
  if (!list) std::printf("  Error : Can't build file list from '%s'.\n", path.c_str());
  return list;
}

void print_progress(const std::string& path) {
  std::printf("  - Processing file : '%s'\n", path.c_str());
}

bool color_or_report(const std::string& text, int32_t& color) {
  color = parse_color(text);
  if (color != -1) return true;
  std::printf("  Error : Can't convert color '%s' into a valid 0xRRGGBB format.\n", text.c_str());
  return false;
}

// EXTRACT and WALLPAPER convert both colours before testing either.
bool two_colors_or_report(const command_line& line, int32_t& background, int32_t& frame) {
  background = parse_color(line.params[1]);
  frame = parse_color(line.params[2]);
  if (background != -1 && frame != -1) return true;
  std::printf("  Error : Can't convert color into a valid 0xRRGGBB format.\n");
  return false;
}

int run_extract(const command_line& line) {
  int32_t background, frame;
  if (!two_colors_or_report(line, background, frame)) return STATUS_USAGE;
  auto list = file_list_or_report(line.params[0]);
  if (!list) return STATUS_NO_FILE_LIST;
  for (const std::string& path : *list) {
    print_progress(path);
    extract_sprites(path, background, frame);
  }
  return STATUS_DONE;
}

int run_wallpaper(const command_line& line) {
  int32_t background, frame;
  if (!two_colors_or_report(line, background, frame)) return STATUS_USAGE;
  auto list = file_list_or_report(line.params[0]);
  if (!list) return STATUS_NO_FILE_LIST;
  make_wallpaper(*list, background, frame);
  return STATUS_DONE;
}

template <int (*handler)(const std::string&, int32_t)>
int run_variant(const command_line& line) {
  int32_t background;
  if (!color_or_report(line.params[1], background)) return STATUS_USAGE;
  auto list = file_list_or_report(line.params[0]);
  if (!list) return STATUS_NO_FILE_LIST;
  for (const std::string& path : *list) {
    print_progress(path);
    handler(path, background);
  }
  return STATUS_DONE;
}

int run_unique(const command_line& line) {
  auto list = file_list_or_report(line.params[0]);
  if (!list) return STATUS_NO_FILE_LIST;
  remove_duplicates(*list);
  return STATUS_DONE;
}

int run_rename(const command_line& line) {
  auto list = file_list_or_report(line.params[0]);
  if (!list) return STATUS_NO_FILE_LIST;
  rename_files(rename_extension(list->front()), *list, line.params[1]);
  return STATUS_DONE;
}

int run_code(const command_line& line) {
  int verbose = same_word(line.params[0], "-V") ? 1 : 0;
  size_t first = static_cast<size_t>(verbose);  // "-V" moves every parameter one place right
  const std::string& path = line.params[first];
  int32_t background;
  if (!color_or_report(line.params[first + 1], background)) return STATUS_USAGE;
  size_t nb_color = line.params.size() - first - 2;
  if (nb_color > MAX_LISTED_COLORS) {
    std::printf("  Error : Too many colors, at most 16 can be listed.\n");
    return STATUS_USAGE;
  }
  std::array<int32_t, 16> colors;
  colors.fill(-1);
  for (size_t i = 0; i < nb_color; ++i) {
    if (!color_or_report(line.params[first + 2 + i], colors[i])) return STATUS_USAGE;
  }
  auto list = file_list_or_report(path);
  if (!list) return STATUS_NO_FILE_LIST;
  for (const std::string& file : *list) {
    print_progress(file);
    code_sprite_file(file, background, static_cast<int>(nb_color), colors, verbose);
  }
  return STATUS_DONE;
}

int run_bank(const command_line& line) {
  // Without a bank object name there is nothing to name the banks by.
  if (line.params.size() < 2) {
    print_usage(line.program);
    return STATUS_USAGE;
  }
  const std::string& path = line.params[0];
  const std::string& name = line.params[1];
  auto list = file_list_or_report(path);
  if (!list) return STATUS_NO_FILE_LIST;
  make_banks(*list, path, name);
  return STATUS_DONE;
}

// A command is recognised by its word and by a parameter count between
// min_params and max_params; the table is walked in order.
struct command {
  const char* name;
  size_t min_params;
  size_t max_params;
  int (*run)(const command_line& line);
};

constexpr size_t ANY_COUNT = SIZE_MAX;

constexpr command COMMANDS[] = {
    {"EXTRACT", 3, 3, run_extract},
    {"MIRROR", 2, 2, run_variant<mirror_sprite>},
    {"FLIP", 2, 2, run_variant<flip_sprite>},
    {"ODD", 2, 2, run_variant<odd_sprite>},
    {"UNIQUE", 1, 1, run_unique},
    {"RENAME", 2, 2, run_rename},
    {"WALLPAPER", 3, 3, run_wallpaper},
    {"CODE", 3, ANY_COUNT, run_code},
    {"BANK", 1, ANY_COUNT, run_bank},
};

const command* recognise(const std::string& word, size_t nb_params) {
  for (const command& candidate : COMMANDS) {
    if (nb_params >= candidate.min_params && nb_params <= candidate.max_params &&
        same_word(word, candidate.name)) {
      return &candidate;
    }
  }
  return nullptr;
}

}  // namespace

// The extension comes from the file-name part only: a dot in a folder name
// ("old.v2/hero") is not the start of an extension.
std::string rename_extension(const std::string& first_path) {
  std::string name = first_path.substr(folder_prefix(first_path).size());
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string("gif") : name.substr(dot + 1);
}

int dispatch(int argc, const char* const* argv) {
  std::printf("Tavik v1.0\n");
  store(STORE_INIT);
  command_line line;
  line.program = argc > 0 && argv[0] != nullptr ? argv[0] : "tavik";
  if (argc < 3) {
    print_usage(line.program);
    return STATUS_USAGE;
  }
  for (int i = 2; i < argc; ++i) line.params.emplace_back(argv[i] != nullptr ? argv[i] : "");
  if (const command* found = recognise(argv[1] != nullptr ? argv[1] : "", line.params.size())) {
    int status = found->run(line);
    // The early refusals leave before anything was stored.
    if (status != STATUS_DONE) return status;
  }
  store(STORE_FREE);
  return STATUS_DONE;
}
