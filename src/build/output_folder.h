#pragma once
// The output folder: written whole under a temporary name beside it and renamed into place
// only when everything succeeded, so that a failed or interrupted build leaves an earlier
// output as it was; a folder that tavik-build did not write is never replaced.

#include <memory>
#include <string>
#include <vector>

#include "base/outcome.h"

/// True when `folder` holds a manifest that tavik-build wrote.
bool written_by_build(const std::string& folder);

/// One build's output, staged beside its final place until it is committed.
class output_folder {
 public:
  /// Stages the folder `target`; fails when `target` may not be replaced, holds one of the
  /// `inputs`, or the staging folder cannot be made.
  static outcome<std::unique_ptr<output_folder>> open(const std::string& target,
                                                      const std::vector<std::string>& inputs);
  ~output_folder();
  output_folder(const output_folder&) = delete;
  output_folder& operator=(const output_folder&) = delete;

  /// The staging folder, where every file is written.
  const std::string& staging() const { return staging_; }
  /// The path of `file` inside the staging folder.
  std::string path(const std::string& file) const;
  /// Writes `text` as `file` in the staging folder, or gives why it could not be written whole.
  outcome<void> write(const std::string& file, const std::string& text) const;
  /// Puts the staging folder in the target's place, an earlier output of ours giving way.
  outcome<void> commit();

 private:
  output_folder(std::string target, std::string staging);
  std::string target_;
  std::string staging_;
};
