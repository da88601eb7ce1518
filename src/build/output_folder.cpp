// Staging and committing the output folder. The staging folder's name starts with a dot
// and carries the process number, so that two builds beside each other never share one.

#include "build/output_folder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "build/writers.h"

namespace fs = std::filesystem;

namespace {

// A name beside `target` for a folder of this process: ".NAME.WHAT-PID".
fs::path beside(const fs::path& target, const std::string& what) {
  return target.parent_path() /
         ("." + target.filename().string() + "." + what + "-" + std::to_string(getpid()));
}

bool is_our_manifest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
  return manifest.is_object() && manifest.value(MANIFEST_MARK_KEY, "") == MANIFEST_MARK_VALUE;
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

std::unique_ptr<output_folder> output_folder::open(const std::string& target, std::string& error) {
  fs::path place = fs::path(target).lexically_normal();
  if (place.filename().empty()) place = place.parent_path();
  std::error_code failure;
  if (fs::exists(fs::symlink_status(place, failure)) &&
      (!fs::is_directory(place, failure) || !written_by_build(place.string()))) {
    error = "'" + target + "' exists and was not written by " + MANIFEST_MARK_VALUE +
            " (it holds no manifest of its own): it is left as it is";
    return nullptr;
  }
  fs::path staging = beside(fs::absolute(place, failure), "tavik-build");
  fs::remove_all(staging, failure);
  if (!fs::create_directories(staging, failure)) {
    error = "cannot make the folder '" + staging.string() + "': " + failure.message();
    return nullptr;
  }
  return std::unique_ptr<output_folder>(
      new output_folder(fs::absolute(place, failure).string(), staging.string()));
}

output_folder::~output_folder() {
  if (committed_) return;
  std::error_code failure;
  fs::remove_all(staging_, failure);
}

std::string output_folder::path(const std::string& file) const {
  return (fs::path(staging_) / file).string();
}

bool output_folder::write(const std::string& file, const std::string& text) const {
  std::ofstream out(path(file), std::ios::binary);
  out.write(text.data(), std::streamsize(text.size()));
  out.close();
  return !out.fail();
}

bool output_folder::commit(std::string& error) {
  std::error_code failure;
  const fs::path target(target_);
  const fs::path earlier = beside(target, "earlier");
  const bool replacing = fs::exists(target, failure);
  // The earlier output is checked again: it may have changed while the build ran.
  if (replacing && !written_by_build(target_)) {
    error = "'" + target_ + "' was not written by tavik-build: it is left as it is";
    return false;
  }
  if (replacing) {
    fs::remove_all(earlier, failure);
    fs::rename(target, earlier, failure);
    if (failure) {
      error = "cannot move the earlier output '" + target_ + "' aside: " + failure.message();
      return false;
    }
  }
  fs::rename(staging_, target, failure);
  if (failure) {
    error = "cannot rename '" + staging_ + "' to '" + target_ + "': " + failure.message();
    std::error_code ignored;
    if (replacing) fs::rename(earlier, target, ignored);
    return false;
  }
  committed_ = true;
  if (replacing) fs::remove_all(earlier, failure);
  return true;
}
