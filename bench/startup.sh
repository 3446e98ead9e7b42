#!/usr/bin/env bash
# Start-up time (process start to main window mapped) and settled memory (PSS) of quillhaven
# beside a bare gtkmm window of the same size, signed out and signed in; signed in, also the time
# until the first frame that shows the Inbox list filled from the stand-in. Prints the medians
# and the ratios to the bare window.
#   bench/startup.sh [build-dir] [runs]
# The signed-in start is the product's host as the end-to-end tests run it (quillhaven-e2e, the
# service address taken from the environment) against a fresh demo stand-in, with a stored
# session in the state file. The session bus is a bare one: nothing on it is started on demand,
# so there is no keyring (and no keyring prompt) and no notification server.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-7}"
cmake --build "$build" -j2 --target quillhaven quillhaven-e2e quillhaven-standin bench_bare_window bench_map_timer \
  bench_content_probe >/dev/null

work=$(mktemp -d)
standin_pid=""
cleanup() {
  if [ -n "$standin_pid" ]; then kill "$standin_pid" 2>/dev/null || :; wait "$standin_pid" 2>/dev/null || :; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The stand-in, on a free port; its first line names it.
mkfifo "$work/standin.out"
"$build/standin/quillhaven-standin" --port 0 --db "$work/standin.db" >"$work/standin.out" 2>/dev/null &
standin_pid=$!
read -r first <"$work/standin.out"
service="${first#listening on }"
python3 - "$service" "$work/state.json" <<'PY'
import json, sys, urllib.request
service, path = sys.argv[1], sys.argv[2]
request = urllib.request.Request(service + "/api/auth/login", method="POST",
                                 data=json.dumps({"identifier": "demo@quillhaven.co.tz", "password": "quillhaven-demo"}).encode(),
                                 headers={"Content-Type": "application/json"})
data = json.load(urllib.request.urlopen(request, timeout=10))["data"]
json.dump({"quillhaven_token": data["token"], "quillhaven_refresh_token": data["refresh_token"]}, open(path, "w"))
PY

cat > "$work/inner.sh" <<INNER
set -euo pipefail
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
fresh() {  # a new per-user folder for each start
  export XDG_CONFIG_HOME=\$(mktemp -d "$work/config.XXXXXX")
}
# One start of each that is not counted: the first GL client on a new X server loads and keeps
# Mesa's software renderer (LLVM, about 20 MiB), later ones do not.
fresh
"$build/bench/bench_map_timer" 500 "$build/bench/bench_bare_window" >/dev/null
"$build/bench/bench_map_timer" 500 "$build/src/host/quillhaven" >/dev/null
for i in \$(seq 1 $runs); do
  fresh
  echo "app \$("$build/bench/bench_map_timer" 3000 "$build/src/host/quillhaven")"
  fresh
  mkdir -m 700 "\$XDG_CONFIG_HOME/quillhaven" && cp "$work/state.json" "\$XDG_CONFIG_HOME/quillhaven/state.json"
  echo "signed-in \$(QUILLHAVEN_E2E_SERVICE=$service BENCH_CONTENT_PROBE="$build/bench/libbench_content_probe.so" \
    "$build/bench/bench_map_timer" 3000 "$build/tests/e2e/quillhaven-e2e")"
  fresh
  echo "bare \$("$build/bench/bench_map_timer" 3000 "$build/bench/bench_bare_window")"
done
INNER
"$here/tests/support/private-display" --screen 1400x900x24 -- \
  dbus-run-session --config-file="$here/tests/support/bare-session-bus.conf" -- bash "$work/inner.sh" 2>"${STARTUP_ERRORS:-/dev/null}" |
  python3 "$here/bench/summarise_startup.py"
