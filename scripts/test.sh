#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"

dir="$here/build"
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  dir="$here/build-asan"
  # -O1, as the sanitizers recommend: quicker to build, and reports keep their frames.
  extra=(-DQUILLHAVEN_SANITIZE=ON -DQUILLHAVEN_BENCH=OFF
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
"$here/scripts/build.sh" "$dir" "${extra[@]}"
cd "$dir"
# One X server for the whole run; display tests start their own private session bus.
"$here/tests/support/private-display" --screen 1600x1000x24 -- ctest --output-on-failure --timeout 300 -j2
