#!/bin/sh
# Runs the program's main job on the bundled example.
set -e
build=${1:-build}
"$build/tavik" || true
