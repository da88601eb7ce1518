#pragma once
// Layout files: the rectangles of a sheet as the artist's tools describe them, a JSON sheet
// description (frames as an array or an object, animation tags, trimmed frames) or a text
// of NAME X Y W H lines.

#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "build/build.h"

/// Largest coordinate or size a layout file may give: far past any sheet a picture holds.
constexpr int MAX_LAYOUT_COORDINATE = 1 << 20;

/// Most frames one layout file may give.
constexpr size_t MAX_LAYOUT_FRAMES = 1 << 16;

/// Deepest nesting of brackets a JSON layout may hold.
constexpr int MAX_LAYOUT_DEPTH = 64;

/// One rectangle of a layout: its name (empty: numbered), its place on the sheet, and where
/// it lies in its source frame when the tool trimmed it.
struct layout_frame {
  std::string name;
  sheet_rect rect;
  int offset_x = 0;
  int offset_y = 0;
  int frame_width = 0;
  int frame_height = 0;
};

/// A layout's frames in its order, and what the build should tell of how they were named.
struct sheet_layout {
  std::vector<layout_frame> frames;
  std::string note;  // empty, or why the animation tags named no frame
};

/// The frames of a layout text: JSON when it opens with "{" or "[", else NAME X Y W H lines
/// with "#" comments; the reason names the line or the frame that is wrong.
outcome<sheet_layout> parse_layout(std::string_view text);

/// The frames of the layout file at `path`; the reason begins with the file's name.
outcome<sheet_layout> read_layout_file(const std::string& path);
