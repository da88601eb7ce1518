#pragma once
// The program's entry: the banner, the command recognised by its parameter
// count, the colour checks, the file list and the handler calls.

/// Runs one command line and gives the process exit status (0, 1 or 2).
int dispatch(int argc, const char* const* argv);
