// tavik-build: from sprite sheets to proven Apple IIgs bank files in one command.

#include "build/options.h"
#include "build/pipeline.h"

int main(int argc, char** argv) {
  build_options options;
  command_line_result read = read_command_line(argc, argv, options);
  if (!read.build) return read.status;
  reporter report(options.verbosity);
  return run_build(options, report);
}
