#!/usr/bin/env bash
# Configures (once) and builds one build folder. Usage: build.sh <build-dir> [extra cmake -D options...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift || true
if [ ! -f "$dir/build.ninja" ]; then
  # Line tables only (-g1): enough for backtraces and sanitizer reports, and about 40% less
  # compile time on two cores than full debug information.
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "$@"
fi
cmake --build "$dir" -j2
