#!/usr/bin/env bash
# Runs every benchmark once (about six minutes on two cores) and prints one table: figure, budget,
# measured, ratio or verdict. The outputs of the benchmarks stay in <build-dir>/bench/all/.
#   bench/all.sh [build-dir]
# Not run here: bench/load.sh (the stand-in under load) and bench/fuzz.sh (the fuzz targets).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
cmake --build "$build" -j2 --target quillhaven quillhaven-e2e quillhaven-standin bench_bare_window bench_map_timer \
  bench_content_probe bench_idle bench_screens bench_inbox_list bench_inbox_body bench_inbox_save bench_sending \
  bench_big_lists >/dev/null || exit 1

out="$build/bench/all"
rm -rf "$out" && mkdir -p "$out"
display() { "$here/tests/support/private-display" --screen 1600x1000x24 -- "$@"; }
step() {  # name, command...: runs one benchmark, keeps its output, says how long it took
  local name="$1" start=$SECONDS
  shift
  printf '%-12s' "$name" >&2
  "$@" >"$out/$name.txt" 2>"$out/$name.err" || echo "(exit status $?)" >>"$out/$name.txt"
  echo " $((SECONDS - start)) s" >&2
}

export LC_ALL=C.UTF-8 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
step startup "$here/bench/startup.sh" "$build" 5
step screens display "$build/bench/bench_screens" 20
step idle display "$build/bench/bench_idle" 3
step inbox_list display "$build/bench/bench_inbox_list"
step inbox_body display "$build/bench/bench_inbox_body"
step inbox_save "$build/bench/bench_inbox_save"
step sending display "$build/bench/bench_sending"
step big_lists display "$build/bench/bench_big_lists" 100 10

echo
echo "One run, $(date -u +%Y-%m-%d), $(nproc) cores; outputs in $out"
echo
python3 "$here/bench/table.py" "$out"
