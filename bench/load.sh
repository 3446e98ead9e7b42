#!/usr/bin/env bash
# Load on the stand-in: wrk with many concurrent clients for a while against one signed-in list
# endpoint and the health check, on a fresh demo database. Reports requests/s, latency p50/p99/max,
# wrk's socket errors (time-outs included) and the kernel's listen-queue overflows meanwhile.
#   bench/load.sh [STANDIN-BINARY] [CONNECTIONS=200] [SECONDS=30]
# STANDIN-BINARY defaults to build/standin/quillhaven-standin.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
standin="${1:-$here/build/standin/quillhaven-standin}"
connections="${2:-200}"
seconds="${3:-30}"
command -v wrk >/dev/null || { echo "wrk is not installed (apt install wrk)" >&2; exit 1; }

folder="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$folder"' EXIT
"$standin" --port 0 --db "$folder/standin.db" >"$folder/out" 2>"$folder/err" &
pid=$!
for _ in $(seq 100); do grep -q "listening on" "$folder/out" 2>/dev/null && break; sleep 0.1; done
base="$(sed -n 's/^listening on //p' "$folder/out")"
[ -n "$base" ] || { echo "the stand-in did not start" >&2; cat "$folder/err" >&2; exit 1; }
token="$(curl -s -H 'Content-Type: application/json' \
  -d '{"identifier":"demo@quillhaven.co.tz","password":"quillhaven-demo"}' "$base/api/auth/login" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["token"])')"
address="$(curl -s -H "Authorization: Bearer $token" "$base/api/inbound/addresses" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0]["id"])')"

overflows() { nstat -az TcpExtListenOverflows 2>/dev/null | awk '/ListenOverflows/ {print $2}'; }
run() {
  local what="$1" url="$2"
  local before after
  before="$(overflows)"
  wrk -t2 -c"$connections" -d"${seconds}s" --timeout 10s --latency -H "Authorization: Bearer $token" "$url" \
    >"$folder/wrk" 2>&1
  after="$(overflows)"
  python3 - "$what" "$folder/wrk" "$(( ${after:-0} - ${before:-0} ))" <<'PY'
import re, sys
what, path, overflows = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(path).read()
def grab(pattern, default="0"):
    m = re.search(pattern, text, re.M)
    return m.group(1) if m else default
rps = grab(r"^Requests/sec:\s+([\d.]+)")
p50 = grab(r"^\s+50%\s+(\S+)")
p99 = grab(r"^\s+99%\s+(\S+)")
latency_max = grab(r"^\s+Latency\s+\S+\s+\S+\s+(\S+)")
errors = grab(r"^\s+(Socket errors:.*)$", "Socket errors: none")
non2xx = grab(r"^\s+Non-2xx or 3xx responses:\s+(\d+)")
print(f"{what:8} {rps:>10} req/s  p50 {p50:>9}  p99 {p99:>9}  max {latency_max:>9}  non-2xx {non2xx}  "
      f"listen overflows {overflows}  {errors}")
PY
}
echo "stand-in: $standin; $connections connections, ${seconds}s each"
run "health" "$base/api/health"
run "messages" "$base/api/inbound/messages?address_id=$address&per_page=20"
