/*
 * Passes the arguments to preview_command and returns its exit status.
 */
#include <string>
#include <vector>

#include "preview/preview.h"

int main(int argc, char** argv) {
  // With argc 0 the range starts at argv and is empty, not reversed.
  return preview_command(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
