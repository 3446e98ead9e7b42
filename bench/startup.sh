#!/usr/bin/env bash
# Start-up time (process start to main window mapped) and settled memory (PSS) of quillhaven
# beside a bare gtkmm window of the same size. Prints the medians and the two ratios.
#   bench/startup.sh [build-dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
runs="${2:-7}"
cmake --build "$build" -j2 --target quillhaven bench_bare_window bench_map_timer >/dev/null

inner=$(mktemp)
cat > "$inner" <<INNER
set -euo pipefail
export XDG_CONFIG_HOME=\$(mktemp -d) GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
for i in \$(seq 1 $runs); do
  echo "app \$("$build/bench/bench_map_timer" 3000 "$build/src/host/quillhaven")"
  echo "bare \$("$build/bench/bench_map_timer" 3000 "$build/bench/bench_bare_window")"
done
INNER
"$here/tests/support/private-display" --screen 1400x900x24 --bus -- bash "$inner" 2>/dev/null | python3 "$here/bench/summarise_startup.py"
rm -f "$inner"
