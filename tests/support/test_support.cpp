/*
 * Runs the built programs as child processes and hands their output and exit status to the tests,
 * alongside scratch folders and whole-file reading and writing. The program runners all end in
 * `run_with`, which forks, executes and drains a pipe; the preview and build runners reach it
 * through a temporary file that collects standard error. A tavik or build run that ends with a
 * status of 128 or more also records a GoogleTest failure, but still returns its result.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tavik_test {

namespace fs = std::filesystem;

// `create_directory` gives false for a folder that already exists, so a name already taken leads
// to another draw instead of a shared folder. After 100 failed attempts the constructor throws.
temp_dir::temp_dir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("tavik-test-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

temp_dir::~temp_dir() {
  std::error_code error;
  // Tests may leave read-only folders behind; make them writable so they can go.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The iterator enters a folder only on the next increment, so the permissions must be widened
    // before it moves on.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

std::string temp_dir::file(const std::string& name) const { return (path_ / name).string(); }

namespace {

// Standard error goes to the terminal unless `errors` is given, an open file that receives it.
run_result run_with(const std::vector<std::string>& argv, const fs::path& cwd, std::FILE* errors) {
  // The status stays -1 when no child could be started.
  run_result result;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return result;
  pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return result;
  }
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    if (errors != nullptr) dup2(fileno(errors), STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    int null_input = open("/dev/null", O_RDONLY);
    if (null_input >= 0) dup2(null_input, STDIN_FILENO);
    // `_exit` skips the exit handlers and stdio buffers inherited from the test process, which
    // would otherwise run or be flushed a second time.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    // `execv` does not search PATH, and a relative program path is resolved from `cwd`, as the
    // folder has already changed.
    execv(words[0], words.data());
    _exit(127);
  }
  // While the parent holds a write end the pipe never reports its end, and the read loop would not
  // finish.
  close(pipe_ends[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, got);
  close(pipe_ends[0]);
  // Waiting comes after the pipe is drained: a child blocked on a full pipe could not exit.
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  // A signal is folded into the status as shells do: an abort, signal 6, gives 134.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

}  // namespace

run_result run_program(const std::vector<std::string>& argv, const fs::path& cwd) {
  return run_with(argv, cwd, nullptr);
}

namespace {

// Runs `argv` with standard error caught into the result as well.
run_result run_capturing_errors(const std::vector<std::string>& argv, const fs::path& cwd) {
  // With a file for the errors, only one pipe needs draining, so a long error output cannot stall
  // the child.
  std::FILE* errors = std::tmpfile();
  if (errors == nullptr) return {};
  run_result result = run_with(argv, cwd, errors);
  // The child wrote through a duplicate descriptor sharing this file's offset, which now stands at
  // the end of its output.
  std::rewind(errors);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, errors)) > 0) result.err.append(buffer, got);
  std::fclose(errors);
  return result;
}

}  // namespace

run_result run_preview(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> argv{preview_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_capturing_errors(argv, cwd);
}

run_result run_build(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> argv{build_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  run_result result = run_capturing_errors(argv, cwd);
  if (result.status >= 128) {
    ADD_FAILURE() << "tavik-build died of signal " << result.status - 128 << ":\n" << result.err;
  }
  return result;
}

run_result run_tavik(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> argv{tavik_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  run_result result = run_program(argv, cwd);
  // The program never dies of a signal: under the test build that is how a sanitizer
  // report ends it, and it must fail the test whatever else the test looks at.
  if (result.status >= 128) {
    ADD_FAILURE() << "tavik died of signal " << result.status - 128 << " (see its error output)";
  }
  return result;
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

fs::path shared_dir() {
  std::error_code error;
  fs::path shared = fs::weakly_canonical(TAVIK_SHARED_DIR, error);
  if (error || !fs::is_directory(shared, error)) return {};
  return shared;
}

std::string tavik_binary() { return TAVIK_BINARY; }

std::string preview_binary() { return TAVIK_PREVIEW_BINARY; }

std::string build_binary() { return TAVIK_BUILD_BINARY; }

std::filesystem::path keep_outputs(const std::string& test, const std::filesystem::path& folder,
                                   const std::vector<std::pair<std::string, std::string>>& texts) {
  namespace fs = std::filesystem;
  const fs::path kept = fs::path(TAVIK_BINARY_DIR) / "golden-actual" / test;
  // Emptying the folder first removes leftovers of an earlier run, and `copy_file` would throw on
  // a file already there.
  fs::remove_all(kept);
  fs::create_directories(kept);
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), kept / entry.path().filename());
  // Written last, a text replaces a copied file of the same name.
  for (const auto& [name, text] : texts) write_text(kept / name, text);
  return kept;
}

}  // namespace tavik_test
