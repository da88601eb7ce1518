// A tavik-build folder as tavik-preview reads it: the manifest that the build wrote names the
// dispatch source, the palette, the background and the forms of every Draw number, and the
// build's pictures sprite_000.gif... stand beside it.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/arguments.h"
#include "base/number_text.h"
#include "preview/preview.h"

namespace {

namespace fs = std::filesystem;

// The key and value by which a manifest says that tavik-build wrote it.
constexpr const char* MANIFEST_MARK_KEY = "generator";
constexpr const char* MANIFEST_MARK_VALUE = "tavik-build";

// The manifest at `path` parsed, or nothing when it is no manifest of tavik-build.
std::optional<nlohmann::json> read_manifest_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
  if (!manifest.is_object() || !manifest.contains(MANIFEST_MARK_KEY) ||
      manifest[MANIFEST_MARK_KEY] != MANIFEST_MARK_VALUE) {
    return std::nullopt;
  }
  return manifest;
}

// The manifests of the folder, in the order of their names.
std::vector<fs::path> manifest_paths(const std::string& folder) {
  std::vector<fs::path> paths;
  std::error_code failure;
  for (fs::directory_iterator it(folder, failure), end; !failure && it != end;
       it.increment(failure)) {
    if (it->path().extension() == ".json" && it->is_regular_file(failure)) {
      paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

outcome<int32_t> manifest_color(const nlohmann::json& value, const std::string& what) {
  const int32_t color = value.is_string() ? parse_color(value.get<std::string>()) : -1;
  if (color < 0) return fail("its " + what + " is not a colour RRGGBB");
  return color;
}

outcome<build_manifest> manifest_of(const nlohmann::json& manifest, const std::string& folder) {
  build_manifest read;
  const nlohmann::json& source = manifest.value("dispatch_source", nlohmann::json());
  if (!source.is_string() || source.get<std::string>().empty()) {
    return fail("it names no dispatch source");
  }
  read.dispatch_source = (fs::path(folder) / source.get<std::string>()).string();
  outcome<int32_t> background =
      manifest_color(manifest.value("background", nlohmann::json()), "background");
  if (!background) return fail(background.error());
  read.background = *background;
  const nlohmann::json& palette = manifest.value("palette", nlohmann::json());
  if (!palette.is_array() || palette.size() > 16)
    return fail("its palette is not 16 colours or fewer");
  for (const nlohmann::json& entry : palette) {
    outcome<int32_t> color = manifest_color(entry, "palette");
    if (!color) return fail(color.error());
    read.palette.push_back(*color);
  }
  const nlohmann::json& forms = manifest.value("forms", nlohmann::json());
  if (!forms.is_array()) return fail("it lists no forms");
  for (const nlohmann::json& form : forms) {
    const nlohmann::json& name = form.value("name", nlohmann::json());
    const nlohmann::json& number = form.value("draw_number", nlohmann::json());
    // Draw numbers are those of a dispatch source: 0 to 32767.
    if (!name.is_string() || !number.is_number_integer() || number.get<int64_t>() < 0 ||
        number.get<int64_t>() > 32767) {
      return fail("a form of it has no name or no Draw number");
    }
    const size_t draw_number = number.get<size_t>();
    if (draw_number >= read.names.size()) read.names.resize(draw_number + 1);
    read.names[draw_number].push_back(name.get<std::string>());
  }
  return read;
}

}  // namespace

bool is_build_folder(const std::string& folder) {
  for (const fs::path& path : manifest_paths(folder)) {
    if (read_manifest_file(path)) return true;
  }
  return false;
}

outcome<build_manifest> read_build_manifest(const std::string& folder) {
  for (const fs::path& path : manifest_paths(folder)) {
    std::optional<nlohmann::json> manifest = read_manifest_file(path);
    if (!manifest) continue;
    outcome<build_manifest> read = manifest_of(*manifest, folder);
    if (!read) return fail("its manifest '" + path.string() + "' is damaged: " + read.error());
    return read;
  }
  return fail("holds no manifest of tavik-build");
}

std::string build_file_name(size_t draw_number, std::string_view extension) {
  return "sprite_" + decimal_text(int64_t(draw_number), 3) + "." + std::string(extension);
}

std::string build_picture_path(const std::string& folder, size_t draw_number) {
  return (fs::path(folder) / build_file_name(draw_number, "gif")).string();
}
