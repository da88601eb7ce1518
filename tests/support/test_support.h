#pragma once
// Helpers shared by every test suite: a scratch folder per test, running the
// built program, and reading and writing whole files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavik_test {

/// A fresh folder under the system's temporary folder, removed with its contents at the end.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The path of `name` inside the folder, as a string.
  std::string file(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

/// What one run of a program printed on standard output, and its exit status.
struct run_result {
  std::string out;
  int status = -1;
  std::string err;  // standard error, kept only by the runs that capture it
};

/// Runs the built tavik program with `args` (word 0 is added) in the folder `cwd`.
run_result run_tavik(const std::vector<std::string>& args, const std::filesystem::path& cwd);

/// Runs any program with `argv` (argv[0] is its path) in `cwd`, capturing standard output.
run_result run_program(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

/// Runs the built tavik-preview program with `args` in `cwd`, capturing standard output and error.
run_result run_preview(const std::vector<std::string>& args, const std::filesystem::path& cwd);

/// Runs the built tavik-build program with `args` in `cwd`, capturing standard output and error.
run_result run_build(const std::vector<std::string>& args, const std::filesystem::path& cwd);

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void write_text(const std::filesystem::path& path, const std::string& text);

/// The shared test data folder beside the project, or an empty path when it is absent.
std::filesystem::path shared_dir();

/// Copies the files of `folder` (and the named texts, as files of their own) into a folder of
/// the build tree named for `test`, emptied first, and gives its path: a golden test that
/// fails keeps what it got there, for a diff against the outputs of the version before.
std::filesystem::path keep_outputs(const std::string& test, const std::filesystem::path& folder,
                                   const std::vector<std::pair<std::string, std::string>>& texts = {});

/// The path of the built tavik program.
std::string tavik_binary();

/// The path of the built tavik-preview program.
std::string preview_binary();

/// The path of the built tavik-build program.
std::string build_binary();

}  // namespace tavik_test
