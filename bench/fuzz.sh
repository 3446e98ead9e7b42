#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (in build-fuzz/, only the sources they read) and
# runs each for a while, starting from its seeds in fuzz/seeds/<target> plus what earlier runs
# kept in build-fuzz/corpus/<target>. Prints executions and crashes per target; a crashing input is
# kept in build-fuzz/crashes/<target>/. Exit status 1 when any target crashed.
#   bench/fuzz.sh [--smoke | SECONDS] [TARGET...]
#     SECONDS   per target (default 60)
#     --smoke   5 seconds each, from the seeds only: that the targets build and run (CI)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$here/build-fuzz"
seconds=60
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; seconds=5; shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds="$1"; shift
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(envelope_fuzzer mail_text_fuzzer base64_fuzzer file_name_fuzzer route_fuzzer sign_on_fuzzer standin_fuzzer)
fi

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQUILLHAVEN_FUZZ=ON >/dev/null
fi
cmake --build "$dir" -j2 --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
printf '%-18s %8s %12s %10s %8s\n' target seconds executions exec/s crashes
for target in "${targets[@]}"; do
  name="${target%_fuzzer}"
  corpus="$dir/corpus/$name"
  crashes="$dir/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  [ "$smoke" = 1 ] && corpus="$(mktemp -d)"
  log="$dir/fuzz-$name.log"
  status=0
  "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$corpus" "$here/fuzz/seeds/$name" >"$log" 2>&1 || status=$?
  [ "$smoke" = 1 ] && rm -rf "$corpus"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  found=0
  if [ "$status" != 0 ]; then found=1; failed=1; fi
  printf '%-18s %8s %12s %10s %8s\n' "$name" "$seconds" "${runs:-?}" "$(( ${runs:-0} / seconds ))" "$found"
  if [ "$status" != 0 ]; then
    grep -E "ERROR|SUMMARY|^    #[0-9]" "$log" | head -20
    echo "  (log: $log; input: $(ls -t "$crashes" | head -1))"
  fi
done
exit "$failed"
