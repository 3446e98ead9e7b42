"""Reads the outputs bench/all.sh keeps (one file per benchmark in the folder given) and prints one
table: figure, budget, measured, ratio or verdict. A figure whose output is missing shows as
"not measured"."""
import os
import re
import sys

folder = sys.argv[1]
rows = []  # (figure, budget, measured, verdict)


def text(name):
    path = os.path.join(folder, name)
    return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""


def find(pattern, source, flags=0):
    return re.search(pattern, source, flags)


def verdict(ok):
    return "ok" if ok else "MISSED"


def at_most(figure, budget_text, value, limit, unit="ms", digits=1, note="", aim=False):
    """A figure with its budget; `aim`: a goal the product holds itself to where no budget is set
    (over it reads "over the aim", not "MISSED")."""
    if value is None:
        rows.append((figure, budget_text, "not measured", "—"))
        return
    measured = f"{value:.{digits}f} {unit}" + (f" ({note})" if note else "")
    if aim:
        rows.append((figure, budget_text + " (aim)", measured, "ok" if value <= limit else "over the aim"))
    else:
        rows.append((figure, budget_text, measured, verdict(value <= limit)))


def info(figure, measured):
    rows.append((figure, "—", measured, "for the record"))


# Start-up and settled memory against the bare window.
startup = text("startup.txt")
bare = find(r"bare window\s+start-up\s+([\d.]+) ms\s+settled PSS\s+([\d.]+) MiB(?:\s+USS\s+([\d.]+) MiB)?", startup)
runs = find(r"runs: (\d+)", startup)
if bare:
    bare_map, bare_pss = float(bare.group(1)), float(bare.group(2))
    note = f"bare window {bare_map:.0f} ms, {bare_pss:.1f} MiB" + (f" (USS {bare.group(3)} MiB)" if bare.group(3) else "") + f"; median of {runs.group(1) if runs else '?'} runs"
    for label, key in (("signed out", "signed out"), ("signed in", "signed in")):
        m = find(rf"quillhaven {key}\s+start-up\s+([\d.]+) ms\s+settled PSS\s+([\d.]+) MiB", startup)
        if not m:
            rows.append((f"Start-up to the mapped window, {label}", "≤ 1.2× bare", "not measured", "—"))
            continue
        ratio = float(m.group(1)) / bare_map
        rows.append((f"Start-up to the mapped window, {label}", "≤ 1.2× bare", f"{float(m.group(1)):.0f} ms",
                     f"{ratio:.2f}× {verdict(ratio <= 1.2)}"))
    m = find(r"first Inbox content \(signed in\) ([\d.]+) ms = ([\d.]+)x.*?less the entry page's (\d+) ms: ([\d.-]+)x",
             startup)
    if m:
        ratio = float(m.group(2))
        rows.append(("First useful content (Inbox list filled from the stand-in)", "≤ 1.5× bare map",
                     f"{float(m.group(1)):.0f} ms ({m.group(4)}× less the {m.group(3)} ms entry page)",
                     f"{ratio:.2f}× {verdict(ratio <= 1.5)}"))
    for label, key, budget in (("signed out", "signed out", None), ("signed in", "signed in", 1.4)):
        m = find(rf"quillhaven {key}\s+start-up\s+([\d.]+) ms\s+settled PSS\s+([\d.]+) MiB", startup)
        if not m:
            continue
        ratio = float(m.group(2)) / bare_pss
        rows.append((f"Settled PSS, {label}", f"≤ {budget}× bare" if budget else "—", f"{float(m.group(2)):.1f} MiB",
                     f"{ratio:.2f}× " + (verdict(ratio <= budget) if budget else "for the record")))
        u = find(rf"quillhaven {key}\s+start-up.*?USS\s+([\d.]+) MiB", startup)
        if u and bare.group(3):
            info(f"Settled private memory (USS), {label}",
                 f"{float(u.group(1)):.1f} MiB ({float(u.group(1)) / float(bare.group(3)):.2f}× bare)")
    rows.append(("(bare gtkmm window, same size)", "", note, ""))
else:
    rows.append(("Start-up and settled memory", "ratios to bare", "not measured", "—"))

# Every screen: memory over twenty rounds, answer to drawn, stalls and typing with the largest lists.
screens = text("screens.txt")
m = find(r"PSS after round 1 ([\d.]+) MiB, after round (\d+) ([\d.]+) MiB, growth ([+-][\d.]+) MiB", screens)
at_most(f"PSS growth, every screen ×{m.group(2) if m else 20} after the first round", "< 2 MiB",
        float(m.group(4)) if m else None, 2.0, "MiB", 2,
        f"{m.group(1)} → {m.group(3)} MiB" if m else "")
m = find(r"private \(USS\) after round 1 ([\d.]+) MiB, after round (\d+) ([\d.]+) MiB, growth ([+-][\d.]+) MiB", screens)
at_most(f"Private memory (USS) growth, same journey", "< 2 MiB", float(m.group(4)) if m else None, 2.0, "MiB", 2,
        f"{m.group(1)} → {m.group(3)} MiB; PSS moves with other processes" if m else "")
m = find(r"answer to drawn: slowest screen (\S+), median ([\d.]+) ms", screens)
at_most("Answer arrival to drawn content, slowest screen (demo data)", "< 50 ms", float(m.group(2)) if m else None,
        50, note=m.group(1) if m else "")
m = find(r"largest lists: longest main-loop stall ([\d.]+) ms on (\S+)", screens)
at_most("Longest main-loop stall, every screen with the largest lists", "≤ 16 ms", float(m.group(1)) if m else None,
        16, note=m.group(2) if m else "")
m = find(r"search typing: re-filter and redraw per key: median ([\d.]+) ms, max ([\d.]+) ms over (\d+) keys on (.*) \(aim",
         screens)
at_most("Search typing with the largest lists, re-filter + redraw per key (max)", "< 8 ms",
        float(m.group(2)) if m else None, 8, digits=2,
        note=f"median {m.group(1)} ms, {m.group(3)} keys: {m.group(4)}" if m else "")

# The Inbox list.
inbox = text("inbox_list.txt")
m = find(r"build\+show 100 rows.*?median ([\d.]+) ms, max ([\d.]+) ms", inbox)
if m:
    info("Inbox: 100 rows built and shown, request on loopback included (median)", f"{m.group(1)} ms (max {m.group(2)} ms)")
m = find(r"re-filter \+ redraw per search keystroke: median ([\d.]+) ms, p95 ([\d.]+) ms, max ([\d.]+) ms", inbox)
at_most("Inbox search, re-filter + redraw per key (p95)", "< 8 ms", float(m.group(2)) if m else None, 8, digits=2,
        note=f"median {m.group(1)}, max {m.group(3)} ms" if m else "")

# Idle.
idle = text("idle.txt")
seconds = find(r"Idle for (\d+) s", idle)
if seconds:
    table = re.findall(r"^(/\S*(?: \([^)]*\))?)\s+(\d+)\s+(\d+)\s+(\d+)\s*$", idle, re.M)
    ticks = sum(int(t) for _, _, t, _ in table)
    rows.append((f"Idle: frame-clock ticks at rest, {len(table)} screens × {seconds.group(1)} s", "0", str(ticks),
                 verdict(ticks == 0)))
    plain = [(s, int(w)) for s, w, _, _ in table if "(" not in s or "(answered)" in s]
    if plain:
        worst = max(plain, key=lambda r: r[1])
        rows.append((f"Idle: wake-ups at rest, worst screen over {seconds.group(1)} s", "0 (no timer at rest)",
                     f"{worst[1]} ({worst[0]})", verdict(worst[1] == 0)))
    # Live, the clock wakes the loop once a second, and each 8-second refresh a few times (the
    # request's connection, its answer, the redraw): at most 6 per refresh counts as the timer.
    span = int(seconds.group(1))
    for suffix, budget, limit in (("(live inbox)", "1 s clock + 8 s refresh", span + 6 * -(-span // 8)),
                                  ("(hidden)", "0", 0)):
        for s, w, _, _ in table:
            if s.endswith(suffix):
                rows.append((f"Idle: wake-ups, Tempo Mail {suffix.strip('()')} over {span} s", budget + (f" (≤ {limit})" if limit else ""),
                             w, verdict(int(w) <= limit)))
else:
    rows.append(("Idle wake-ups and ticks", "timers only", "not measured", "—"))

# Sending.
sending = text("sending.txt")
for label, key in (("Bulk send: paste 10,000 recipient lines", "bulk send"), ("Sent mail: next page of 20", "sent mail")):
    m = find(rf"^{key}:.*?median ([\d.]+) ms, max ([\d.]+) ms; longest main-loop stall ([\d.]+) ms", sending, re.M)
    at_most(f"{label}, longest main-loop stall", "≤ 16 ms", float(m.group(3)) if m else None, 16,
            note=f"done in {m.group(1)} ms" if m else "", aim=True)
m = find(r"^bare text view:.*?median ([\d.]+) ms.*?longest main-loop stall ([\d.]+) ms", sending, re.M)
if m:
    info("(bare text view, the same paste)", f"{m.group(1)} ms, stall {m.group(2)} ms")

# Big answers, bodies and attachments: no stall beyond a frame is the aim everywhere.
for line in re.findall(r"^inbox body: (.*)$", text("inbox_body.txt"), re.M):
    m = find(r"(.*?): shown after (\d+) ms .*longest main-loop stall (\d+) ms", line)
    if m:
        at_most(f"Inbox: open a 30 MB body ({m.group(1)}), longest stall", "≤ 16 ms", float(m.group(3)), 16, digits=0,
                note=f"shown after {m.group(2)} ms", aim=True)
save = text("inbox_save.txt")
m = find(r"longest main-loop stall (\d+) ms while opening, (\d+) ms in all", save)
at_most("Inbox: open and save 20 MB of attachments, longest stall", "≤ 16 ms", float(m.group(2)) if m else None, 16,
        digits=0, note=f"{m.group(1)} ms while opening" if m else "", aim=True)
m = find(r"peak RSS while saving (\d+) MB above", save)
if m:
    info("Inbox: peak memory while saving 20 MB of attachments", f"+{m.group(1)} MB")
m = find(r"big lists \((\d+) MB per answer\): longest main-loop stall (\d+) ms over \d+ s; memory held (\d+) MB, peak (\d+) MB",
         text("big_lists.txt"))
at_most(f"Window with {m.group(1) if m else '?'} MB list answers, longest stall", "≤ 16 ms",
        float(m.group(2)) if m else None, 16, digits=0, note=f"held {m.group(3)} MB, peak {m.group(4)} MB" if m else "",
        aim=True)

# A Markdown table: readable as it is, and as it goes into the README.
header = ("figure", "budget", "measured", "ratio / verdict")
widths = [max(len(r[i]) for r in rows + [header]) for i in range(4)]
print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
print("|-" + "-|-".join("-" * w for w in widths) + "-|")
for r in rows:
    print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
