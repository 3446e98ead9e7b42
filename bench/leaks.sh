#!/usr/bin/env bash
# Leaks per visit: the screens journey (bench_screens, part 1: every workspace screen with the
# demo data) under AddressSanitizer's leak checker, once with one round and once with `rounds`
# (4). Whatever the client keeps until it ends (and the libraries under it) is the same in both;
# an allocation of ours that leaks on every visit shows up more often in the longer run. Prints
# both totals and, for each stack through our sources whose leaked objects grew, the stack.
# Builds bench_screens in its own folder build-leaks/ with the sanitizers as the sanitizer test
# build has them (a second full sanitizer build: not part of CI).
#   bench/leaks.sh [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$here/build-leaks"
rounds="${1:-4}"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLHAVEN_SANITIZE=ON -DQUILLHAVEN_BENCH=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
fi
cmake --build "$dir" -j2 --target bench_screens quillhaven-standin >/dev/null
out="$dir/leaks"
rm -rf "$out" && mkdir -p "$out"
export BENCH_SCREENS_JOURNEY_ONLY=1 UBSAN_OPTIONS="print_stacktrace=1"
for n in 1 "$rounds"; do
  ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=30:log_path=$out/rounds-$n" \
    "$here/tests/support/private-display" --screen 1600x1000x24 -- "$dir/bench/bench_screens" "$n" >"$out/rounds-$n.txt" || :
done
python3 - "$out" 1 "$rounds" <<'PY'
import collections, glob, re, sys
folder, few, many = sys.argv[1], sys.argv[2], sys.argv[3]

def leaks(n):
    """{stack through our sources: leaked objects}, total bytes, for the client's own report."""
    stacks, total = collections.Counter(), 0
    for path in glob.glob(f"{folder}/rounds-{n}.*"):
        text = open(path, errors="replace").read()
        if "bench_screens" not in text:
            continue  # the stand-in's report
        for block in re.split(r"\n(?=(?:Direct|Indirect) leak of)", text):
            m = re.match(r"(?:Direct|Indirect) leak of (\d+) byte\(s\) in (\d+) object\(s\)", block)
            if not m:
                continue
            total += int(m.group(1))
            ours = [re.sub(r"^#\d+ 0x[0-9a-f]+ in ", "", l.strip()) for l in block.splitlines()
                    if " ../src/" in l or " ../bench/" in l]
            if ours:
                stacks["\n    ".join(ours[:6])] += int(m.group(2))
    return stacks, total

a, ta = leaks(few)
b, tb = leaks(many)
print(f"leaked at exit: {ta} bytes after {few} round(s), {tb} bytes after {many} rounds")
grown = [(b[k] - a.get(k, 0), k) for k in b if b[k] > a.get(k, 0)]
for extra, stack in sorted(grown, reverse=True)[:15]:
    print(f"\n{extra} more object(s) with {many} rounds, leaked through:\n    {stack}")
print("\nno stack through our sources grows with the rounds" if not grown else "")
sys.exit(1 if grown else 0)
PY
