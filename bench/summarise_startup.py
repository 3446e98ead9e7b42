"""Reads "app {...}" / "signed-in {...}" / "bare {...}" lines from map_timer runs and prints
medians and ratios to the bare window."""
import json
import statistics
import sys

# The entry page stays 700 ms before it hands over to the Inbox, signed in or not.
ENTRY_PAGE_MS = 700

rows = {"app": [], "signed-in": [], "bare": []}
for line in sys.stdin:
    kind, _, payload = line.partition(" ")
    if kind in rows:
        rows[kind].append(json.loads(payload))


def med(kind, key):
    values = [r[key] for r in rows[kind] if r.get(key) is not None]
    return statistics.median(values) if values else float("nan")


bare_map, bare_pss = med("bare", "map_ms"), med("bare", "pss_kb")
print(f"runs: {len(rows['bare'])} of each (medians)")
print(f"bare window         start-up {bare_map:7.1f} ms   settled PSS {bare_pss / 1024:6.1f} MiB   "
      f"USS {med('bare', 'uss_kb') / 1024:6.1f} MiB")
for kind, label in (("app", "signed out"), ("signed-in", "signed in")):
    if rows[kind]:
        print(f"quillhaven {label:10} start-up {med(kind, 'map_ms'):7.1f} ms   settled PSS "
              f"{med(kind, 'pss_kb') / 1024:6.1f} MiB   USS {med(kind, 'uss_kb') / 1024:6.1f} MiB")
for kind, label in (("app", "signed out"), ("signed-in", "signed in")):
    if rows[kind]:
        print(f"ratio {label}: start-up {med(kind, 'map_ms') / bare_map:.2f}x   "
              f"memory {med(kind, 'pss_kb') / bare_pss:.2f}x (USS {med(kind, 'uss_kb') / med('bare', 'uss_kb'):.2f}x)")
if rows["signed-in"]:
    content = med("signed-in", "content_ms")
    missing = sum(1 for r in rows["signed-in"] if r.get("content_ms") is None)
    print(f"first Inbox content (signed in) {content:.1f} ms = {content / bare_map:.2f}x the bare window's map; "
          f"less the entry page's {ENTRY_PAGE_MS} ms: {(content - ENTRY_PAGE_MS) / bare_map:.2f}x"
          + (f"; {missing} runs without content" if missing else ""))
