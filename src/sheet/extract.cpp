// EXTRACT: cuts the framed and the free sprites of a sheet into numbered sprite
// files and writes the frame file, the sheet with a new frame around every sprite.
// The search itself is find_sprites (sprite_finder.cpp), which tavik-build shares.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "base/platform.h"
#include "picture/picture.h"
#include "sheet/sheet.h"

namespace {

// Everything that lives for one sheet.
struct sheet_job {
  const std::string& path;
  picture& frame_picture;  // becomes the frame file
  picture& work;           // consumed: what has been cut out is erased
  int32_t frame_color = 0;
  uint8_t background_index = 0;
  uint8_t frame_index = 0;
  int counter = 0;
  // The sheet's pixels as loaded, and which of them belong to the outline of a whole frame
  // (all four sides of the frame colour): a pixel of the frame colour that a sprite loses and
  // that is no such outline was part of the drawing, and the user is told of it.
  std::vector<uint8_t> sheet;
  std::vector<bool> outline;
};

uint8_t& pixel(picture& image, int x, int y) {
  return image.data[static_cast<std::size_t>(y) * image.width + x];
}

uint8_t pixel(const picture& image, int x, int y) {
  return image.data[static_cast<std::size_t>(y) * image.width + x];
}

std::string sprite_file_name(const std::string& path, int counter) {
  return derived_file_name(path, "_spr_" + decimal_text(int64_t(counter), 3) + ".gif");
}

void set_inside(picture& image, int x, int y, uint8_t value) {
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) pixel(image, x, y) = value;
}

// The new frame encloses the stored width, so the padding columns show in the frame file.
void draw_new_frame(picture& image, const sprite_box& box, int width, uint8_t frame_index) {
  const int left = box.left - 1;
  const int right = box.left + width;
  for (int x = left; x <= right; ++x) {
    set_inside(image, x, box.top - 1, frame_index);
    set_inside(image, x, box.bottom + 1, frame_index);
  }
  for (int y = box.top - 1; y <= box.bottom + 1; ++y) {
    set_inside(image, left, y, frame_index);
    set_inside(image, right, y, frame_index);
  }
}

// How many pixels of the frame colour the cut `sprite` of the sheet's `box` lost: in the box,
// or just outside it and touching one of its pixels side to side, leaving out those of a whole
// frame's outline. The search for frames erases such pixels wherever they are, so a shape
// drawn with them falls apart into sprites that each border on what was lost.
int lost_frame_pixels(const sheet_job& job, const sprite_box& box, const picture& sprite) {
  const int width = job.work.width;
  const int height = job.work.height;
  const auto inside = [&](int x, int y) {
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
  };
  const auto drawn = [&](int x, int y) {
    return inside(x, y) && pixel(sprite, x - box.left, y - box.top) != job.background_index;
  };
  int lost = 0;
  for (int y = std::max(box.top - 1, 0); y <= std::min(box.bottom + 1, height - 1); ++y) {
    for (int x = std::max(box.left - 1, 0); x <= std::min(box.right + 1, width - 1); ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      if (job.sheet[at] != job.frame_index || job.outline[at]) continue;
      const bool lost_inside =
          inside(x, y) && pixel(sprite, x - box.left, y - box.top) != job.frame_index;
      const bool lost_beside = !inside(x, y) && (drawn(x - 1, y) || drawn(x + 1, y) ||
                                                 drawn(x, y - 1) || drawn(x, y + 1));
      if (lost_inside || lost_beside) ++lost;
    }
  }
  return lost;
}

// Writes the box of the work picture as the next sprite file and frames it; 0 or 5.
int write_sprite(sheet_job& job, const sprite_box& box) {
  const int width = box.right - box.left + 1;
  const int height = box.bottom - box.top + 1;
  const int sprite_width = stored_width(width);
  const std::string name = sprite_file_name(job.path, job.counter);
  const outcome<picture> sprite =
      cut_picture(box.left, box.top, width, height, sprite_width, job.background_index, job.work);
  if (!sprite) {
    std::printf("  Error : Can't build sprite picture.\n");
    return 5;
  }
  if (!save_gif(name, *sprite)) {
    std::printf("  Error : Can't create sprite picture '%s'.\n", name.c_str());
    return 5;
  }
  if (const int lost = lost_frame_pixels(job, box, *sprite)) {
    std::printf(
        "  Warning : %d pixel(s) of the frame color %06X in sprite picture '%s' are not part "
        "of a frame and were erased.\n",
        lost, static_cast<unsigned>(job.frame_color), name.c_str());
  }
  draw_new_frame(job.frame_picture, box, sprite_width, job.frame_index);
  ++job.counter;
  return 0;
}

// Marks the outline when all four of its sides hold the frame colour: a frame as drawn, not a
// run of the frame colour inside a sprite that the search took for one.
void mark_whole_frame(sheet_job& job, const sprite_box& outline) {
  const picture& work = job.work;
  const auto is_frame = [&](int x, int y) { return pixel(work, x, y) == job.frame_index; };
  for (int x = outline.left; x <= outline.right; ++x) {
    if (!is_frame(x, outline.bottom)) return;
  }
  for (int y = outline.top; y <= outline.bottom; ++y) {
    if (!is_frame(outline.right, y)) return;
  }
  const auto mark = [&](int x, int y) {
    job.outline[static_cast<std::size_t>(y) * work.width + x] = true;
  };
  for (int x = outline.left; x <= outline.right; ++x) mark(x, outline.top), mark(x, outline.bottom);
  for (int y = outline.top; y <= outline.bottom; ++y) mark(outline.left, y), mark(outline.right, y);
}

// Writes every sprite the search finds, framing each; a frame whose four sides are whole is
// marked first, so that its pixels are not taken for lost drawing.
int extract_all_sprites(sheet_job& job) {
  const sprite_taken taken =
      find_sprites<uint8_t>(job.work.data, job.work.width, job.work.height, job.background_index,
                            job.frame_index, [&job](const found_sprite& sprite) -> sprite_taken {
                              if (sprite.outline) mark_whole_frame(job, *sprite.outline);
                              if (const int result = write_sprite(job, sprite.box))
                                return fail(result);
                              return {};
                            });
  return taken ? 0 : taken.error();
}

// Finds the two colours' entries, adding the frame colour to the frame picture's palette
// when the sheet lacks it; the sheet's own pixels never carry that added entry. 0, 2 or 3.
int find_indices(picture& frame_picture, int32_t background, int32_t frame, sheet_job& job) {
  const int background_index = find_color(frame_picture, background);
  if (background_index < 0) {
    std::printf("  Error : Can't find background color %06X in palette.\n",
                static_cast<unsigned>(background));
    return 2;
  }
  int frame_index = find_color(frame_picture, frame);
  if (frame_index < 0) {
    if (frame_picture.nb_color >= 256) {
      std::printf("  Error : Can't add frame color %06X to a palette of 256 colors.\n",
                  static_cast<unsigned>(frame));
      return 3;
    }
    frame_index = frame_picture.nb_color++;
    frame_picture.red[frame_index] = (frame >> 16) & 0xFF;
    frame_picture.green[frame_index] = (frame >> 8) & 0xFF;
    frame_picture.blue[frame_index] = frame & 0xFF;
  }
  job.background_index = static_cast<uint8_t>(background_index);
  job.frame_index = static_cast<uint8_t>(frame_index);
  return 0;
}

}  // namespace

int extract_sprites(const std::string& path, int32_t background, int32_t frame) {
  // With equal colours every erased frame would be found again: the search would not end.
  if (background == frame) {
    std::printf("  Error : Can't use color %06X as both background and frame color.\n",
                static_cast<unsigned>(background));
    return 3;
  }
  outcome<loaded_picture, picture_refusal> loaded = load_indexed_picture(path, background);
  if (!loaded) {
    std::fputs(load_failure_message(path, loaded.error(), true).c_str(), stdout);
    return 1;
  }
  std::unique_ptr<picture> frame_picture = std::move(loaded->image);
  // Converting the same pixels always gives the same picture, so the work picture is a copy.
  std::unique_ptr<picture> work;
  try {
    work = std::make_unique<picture>(*frame_picture);
  } catch (const std::bad_alloc&) {
    std::printf("  Error : Can't load GIF file '%s'.\n", path.c_str());
    return 1;
  }
  sheet_job job{path, *frame_picture, *work, frame, 0, 0, 0, {}, {}};
  if (int result = find_indices(*frame_picture, background, frame, job)) return result;
  try {
    job.sheet = work->data;
    job.outline.assign(work->data.size(), false);
  } catch (const std::bad_alloc&) {
    std::printf("  Error : Can't load GIF file '%s'.\n", path.c_str());
    return 1;
  }
  std::replace(frame_picture->data.begin(), frame_picture->data.end(), job.frame_index,
               job.background_index);
  if (int result = extract_all_sprites(job)) return result;
  work.reset();
  const std::string frame_name = derived_file_name(path, "_frame.gif");
  if (!save_gif(frame_name, *frame_picture)) {
    std::printf("  Error : Can't create frame picture '%s'.\n", frame_name.c_str());
    return 5;
  }
  return 0;
}
