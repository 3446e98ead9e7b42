#!/usr/bin/env bash
# Installs what is needed, builds, starts the stand-in service with the demo account and opens
# the client on it. Stops the stand-in when the client exits.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"

port=8787
# The demo's DNS server: the Domains screen's own lookups (QUILLHAVEN_DNS_SERVER) and the
# stand-in's checks both ask it.
dns_port=8753
dns_pid="$(mktemp -d)/dnsmasq.pid"
/usr/sbin/dnsmasq --keep-in-foreground --conf-file="$here/scripts/demo-dns.conf" --port="$dns_port" \
  --pid-file="$dns_pid" --user="$(id -un)" &
dns=$!
"$here/build/standin/quillhaven-standin" --port "$port" --dns-server "127.0.0.1:$dns_port" &
standin=$!
trap 'kill $standin $dns 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then break; fi
  sleep 0.1
done

cat <<MSG

  Quillhaven is starting against the stand-in service at http://127.0.0.1:$port
  Demo sign-in:  ${QUILLHAVEN_STANDIN_DEMO_EMAIL:-demo@quillhaven.co.tz}
  Password:      ${QUILLHAVEN_STANDIN_DEMO_PASSWORD:-quillhaven-demo}

MSG
"$here/build/src/host/quillhaven"
