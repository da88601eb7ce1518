#pragma once
// The proof against the sheet: what each routine drew, held against the sheet's own pixels in
// its form's rectangle, through the form's variant and the colour mapping, so that a fault of
// the cut (a colour erased, a pixel left to a neighbour) is seen and not proved away.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "build/build.h"

/// Where each pixel of a form's picture comes from in its sprite's picture: the index of the
/// sprite's pixel, or -1 for one that no pixel of the sprite gives; MIRROR's, FLIP's and ODD's
/// geometry, with `placed` the form's picture as that geometry makes it.
std::vector<int64_t> form_places(const number_picture& sprite, unsigned kind,
                                 number_picture& placed);

/// The first pixel of a form that nothing explains: where it is on its sheet, what the sheet
/// shows there (BACKGROUND_COLOR for the background) and what the routine drew.
struct unexplained_pixel {
  int x = 0;
  int y = 0;
  int32_t sheet_color = BACKGROUND_COLOR;
  uint8_t drawn = BACKGROUND_NUMBER;
};

/// How one form differs from its sheet, pixel counts by cause.
struct sheet_difference {
  size_t form = 0;
  size_t frame_erased = 0;    // the frame colour inside the sprite, erased by the cut
  size_t cut_with_other = 0;  // in another sprite's rectangle, which took them
  std::vector<size_t> moved;  // per record substitution: its colour drawn as its number
  size_t unexplained = 0;     // nothing explains them: the build fails
  std::optional<unexplained_pixel> first;
  size_t total() const;
};

/// Holds every form's drawing (`drawn`, by Draw number) against the sheets; gives the forms
/// that differ, in form order. A form whose routine did not run is left to the other proofs.
std::vector<sheet_difference> compare_with_sheets(const build_record& record,
                                                  const std::vector<sheet_data>& sheets,
                                                  const std::vector<number_picture>& sprites,
                                                  std::optional<int32_t> frame,
                                                  const std::vector<number_picture>& drawn);

/// The line that says how a form differs from its sheet, after its name and place.
std::string sheet_difference_text(const build_record& record, const sheet_difference& difference,
                                  std::optional<int32_t> frame);
