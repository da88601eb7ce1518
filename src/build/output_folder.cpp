// Staging and committing the output folder. The staging folder's name starts with a dot
// and carries the process number, so that two builds beside each other never share one,
// and a folder left by a build that was interrupted is known and cleared by the next one.

#include "build/output_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "build/writers.h"

namespace fs = std::filesystem;

namespace {

// The lead of the names of the folders that builds of `target` make beside it.
std::string staging_lead(const fs::path& target) {
  return "." + target.filename().string() + ".tavik-build-";
}

fs::path staging_path(const fs::path& target) {
  return target.parent_path() / (staging_lead(target) + std::to_string(getpid()));
}

// Removes the staging folders of builds of `target` whose process has ended.
void clear_abandoned(const fs::path& target) {
  const std::string lead = staging_lead(target);
  std::error_code failure;
  for (fs::directory_iterator it(target.parent_path(), failure), end; !failure && it != end;
       it.increment(failure)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(lead)) continue;
    int process = 0;
    auto [rest, error] =
        std::from_chars(name.data() + lead.size(), name.data() + name.size(), process);
    if (error != std::errc() || rest != name.data() + name.size() || process <= 0) continue;
    if (kill(process, 0) == -1 && errno == ESRCH) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

bool is_our_manifest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
  return manifest.is_object() && manifest.value(MANIFEST_MARK_KEY, "") == MANIFEST_MARK_VALUE;
}

// Swaps two folders in one step, so that no moment leaves the target without an output.
bool swap_folders(const fs::path& a, const fs::path& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

bool written_by_build(const std::string& folder) {
  std::error_code failure;
  for (fs::directory_iterator it(folder, failure), end; !failure && it != end;
       it.increment(failure)) {
    if (it->path().extension() == ".json" && it->is_regular_file(failure) &&
        is_our_manifest(it->path())) {
      return true;
    }
  }
  return false;
}

output_folder::output_folder(std::string target, std::string staging)
    : target_(std::move(target)), staging_(std::move(staging)) {}

// The input of `inputs` that lies inside `folder`, which a build replaces whole, or nothing.
const std::string* input_inside(const fs::path& folder, const std::vector<std::string>& inputs) {
  std::error_code failure;
  const fs::path place = fs::weakly_canonical(folder, failure);
  for (const std::string& input : inputs) {
    const fs::path path = fs::weakly_canonical(input, failure);
    auto [end, rest] = std::mismatch(place.begin(), place.end(), path.begin(), path.end());
    if (end == place.end()) return &input;
  }
  return nullptr;
}

outcome<std::unique_ptr<output_folder>> output_folder::open(
    const std::string& target, const std::vector<std::string>& inputs) {
  std::error_code failure;
  fs::path place = fs::absolute(fs::path(target), failure).lexically_normal();
  if (place.filename().empty()) place = place.parent_path();
  if (const std::string* input = input_inside(place, inputs)) {
    return fail("'" + *input + "' is inside the output folder '" + target +
                "', which a build replaces whole");
  }
  if (fs::exists(fs::symlink_status(place, failure)) &&
      (!fs::is_directory(fs::symlink_status(place, failure)) ||
       !written_by_build(place.string()))) {
    return fail("'" + target + "' exists and was not written by " + MANIFEST_MARK_VALUE +
                " (it holds no manifest of its own): it is left as it is");
  }
  clear_abandoned(place);
  const fs::path staging = staging_path(place);
  fs::remove_all(staging, failure);
  // The folder that will hold the output must exist: a build makes nothing outside it.
  if (!fs::is_directory(place.parent_path(), failure)) {
    return fail("the folder '" + place.parent_path().string() + "' for '" + target +
                "' does not exist");
  }
  if (!fs::create_directory(staging, failure)) {
    return fail("cannot make the folder '" + staging.string() + "': " + failure.message());
  }
  return std::unique_ptr<output_folder>(new output_folder(place.string(), staging.string()));
}

output_folder::~output_folder() {
  std::error_code failure;
  fs::remove_all(staging_, failure);
}

std::string output_folder::path(const std::string& file) const {
  return (fs::path(staging_) / file).string();
}

outcome<void> output_folder::write(const std::string& file, const std::string& text) const {
  return write_file_atomically(path(file), text);
}

outcome<void> output_folder::commit() {
  std::error_code failure;
  const fs::path target(target_);
  const bool replacing = fs::exists(fs::symlink_status(target, failure));
  // The earlier output is checked again: it may have changed while the build ran.
  if (replacing &&
      (!fs::is_directory(fs::symlink_status(target, failure)) || !written_by_build(target_))) {
    return fail("'" + target_ + "' was not written by tavik-build: it is left as it is");
  }
  // After the exchange the staging name holds the earlier output, which the destructor
  // removes; with nothing to replace, a plain rename that never replaces anything.
  bool moved = replacing ? swap_folders(fs::path(staging_), target)
                         : rename(staging_.c_str(), target.c_str()) == 0;
  if (!moved) {
    return fail("cannot put '" + staging_ + "' in the place of '" + target_ +
                "': " + std::error_code(errno, std::generic_category()).message());
  }
  return {};
}
