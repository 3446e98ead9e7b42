"""Reads "app {...}" / "bare {...}" lines from map_timer runs and prints medians and ratios."""
import json
import statistics
import sys

rows = {"app": [], "bare": []}
for line in sys.stdin:
    kind, _, payload = line.partition(" ")
    if kind in rows:
        rows[kind].append(json.loads(payload))


def med(kind, key):
    return statistics.median(r[key] for r in rows[kind])


for kind in ("app", "bare"):
    print(f"{kind:5} start-up {med(kind, 'map_ms'):7.1f} ms   settled PSS {med(kind, 'pss_kb') / 1024:6.1f} MiB")
print(f"ratio start-up {med('app', 'map_ms') / med('bare', 'map_ms'):.2f}x   "
      f"memory {med('app', 'pss_kb') / med('bare', 'pss_kb'):.2f}x")
