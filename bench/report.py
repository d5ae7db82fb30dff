#!/usr/bin/env python3
"""Prints the benchmark figures as Markdown tables: ours beside the usual Qt way, per
action and table size, the ratio ours/Qt, the growth from the smallest to the largest
size, and each goal met or missed. Reads Google Benchmark JSON files."""
import json
import re
import sys

NAME = re.compile(r"^(?P<stack>[a-z]+)/(?P<action>[A-Za-z]+)/(?P<size>\d+x\d+)")
TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load(paths):
    runs, context = {}, {}
    for path in paths:
        with open(path) as f:
            doc = json.load(f)
        context = doc.get("context", context)
        for b in doc["benchmarks"]:
            m = NAME.match(b["name"])
            if not m or b.get("error_occurred"):  # skipped (a cold start without DUOGRID_BENCH_COLD=1)
                continue
            key = (m["stack"], m["action"], m["size"])
            # With repetitions, the median over them stands for the benchmark.
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    runs[key] = b
            elif runs.get(key, {}).get("run_type") != "aggregate":
                runs[key] = b
    return runs, context


def median(b):
    if b is None:
        return None
    if "median_us" in b:
        return b["median_us"]
    return b["real_time"] * TO_US[b["time_unit"]]


def p99(b):
    return None if b is None else b.get("p99_us")


def whole(b):
    return None if b is None else b["real_time"] * TO_US[b["time_unit"]]


def mem(b):
    return None if b is None else b.get("peak_MiB")


def us(v):
    if v is None:
        return "–"
    if v >= 1e6:
        return f"{v / 1e6:.2f} s"
    if v >= 1e3:
        return f"{v / 1e3:.2f} ms"
    return f"{v:.0f} µs" if v >= 10 else f"{v:.1f} µs"


def mib(v):
    return "–" if v is None else f"{v:.1f} MiB"


def ratio(a, b):
    return "–" if a is None or b is None or b == 0 else f"{a / b:.2f}"


# (label, ours, Qt way, how to read the figure)
ROWS = [
    ("Open both tables + wiring, window shown", ("ours", "Open"), ("qt", "Open"), median),
    ("Master one record down (median)", ("ours", "MasterMove"), ("qt", "MasterMove"), median),
    ("Master one record down (p99)", ("ours", "MasterMove"), ("qt", "MasterMove"), p99),
    ("… Qt filter without NOCASE (median)", None, ("qt", "MasterMoveBinaryFilter"), median),
    ("Page Down, master grid", ("ours", "MasterPageDown"), ("qt", "MasterPageDown"), median),
    ("Page Down, detail grid", ("ours", "DetailPageDown"), ("qt", "DetailPageDown"), median),
    ("Ctrl+End master, to the true last record", ("ours", "MasterCtrlEnd"), ("qt", "MasterTrueLast"), median),
    ("Ctrl+End master, Qt view as it stands (stops early)", None, ("qt", "MasterCtrlEnd"), median),
    ("Ctrl+End detail of the 10,000-line master", ("ours", "DetailCtrlEnd"), ("qt", "DetailTrueLast"), median),
    ("Move onto the 10,000-line master", ("ours", "BigMasterMove"), ("qt", "BigMasterMove"), median),
    ("Page Down in its 10,000 lines (median)", ("ours", "BigMasterPageThrough"), ("qt", "BigMasterPageThrough"), median),
    ("Page Down in its 10,000 lines (p99)", ("ours", "BigMasterPageThrough"), ("qt", "BigMasterPageThrough"), p99),
    ("Append + post, master", ("ours", "AppendMaster"), ("qt", "AppendMaster"), median),
    ("Append + post, detail", ("ours", "AppendDetail"), ("qt", "AppendDetail"), median),
    ("… the commit alone, master (same loop)", ("ours", "AppendMaster"), None, lambda b: b and b.get("commit_us")),
    ("… the commit alone, detail (same loop)", ("ours", "AppendDetail"), None, lambda b: b and b.get("commit_us")),
    ("Master one record down, away from the start, onto masters not shown before (median)",
     ("ours", "MasterMoveAway"), ("qt", "MasterMoveAway"), median),
    ("… away from the start (p99)", ("ours", "MasterMoveAway"), ("qt", "MasterMoveAway"), p99),
    ("A character typed in the open cell editor (median)", ("ours", "TypeChar"), ("qt", "TypeChar"), median),
    ("A wheel notch (ours moves the record, the Qt view only scrolls)", ("ours", "WheelNotch"), ("qt", "WheelNotch"), median),
    ("Window resized by a row", ("ours", "Resize"), ("qt", "Resize"), median),
    ("Process start to both grids painted, warm (median)", ("ours", "StartWarm"), ("qt", "StartWarm"), median),
    ("Process start to both grids painted, cold page cache (median)", ("ours", "StartCold"), ("qt", "StartCold"), median),
    ("Thumb dragged to the middle (master jumps, detail follows)", ("ours", "ThumbToMiddle"), None, median),
    ("Thumb dragged to the end", ("ours", "ThumbToEnd"), None, median),
    ("Find box: one keystroke", ("ours", "FindKeystroke"), None, median),
    ("Master move half way down (cold, reached by a jump)", ("ours", "MasterMoveMiddle"), None, median),
]
LAYER_ROWS = [
    ("data layer: master move + detail re-ranged (median)", ("data", "MasterMove"), median),
    ("data layer: master move (p99)", ("data", "MasterMove"), p99),
    ("engine cursors: master move + detail range (median)", ("engine", "MasterMove"), median),
    ("SQLite floor: the two statements (median)", ("sqlite", "MasterMove"), median),
    ("data layer: open + wiring (no window)", ("data", "Open"), median),
    ("engine: both tables opened, a cursor and a page each", ("engine", "Open"), median),
    ("data layer: Page Down master", ("data", "MasterPageDown"), median),
    ("data layer: Last on the master", ("data", "MasterLast"), median),
    ("data layer: Last on the big detail", ("data", "DetailLast"), median),
    ("data layer: onto the 10,000-line master", ("data", "BigMasterMove"), median),
    ("data layer: page in its lines (median)", ("data", "BigMasterPageThrough"), median),
    ("data layer: append + post, master", ("data", "AppendMaster"), median),
    ("data layer: append + post, detail", ("data", "AppendDetail"), median),
    ("engine: the insert and commit alone, master", ("engine", "InsertMaster"), median),
    ("engine: the insert and commit alone, detail", ("engine", "InsertDetail"), median),
]
MEMORY_ROWS = [
    ("Peak memory, window shown", "PeakMemoryShown"),
    ("Peak memory after Ctrl+End in both grids", "PeakMemoryAfterLast"),
]


def main(paths):
    runs, context = load(paths)
    sizes = sorted({s for (_, _, s) in runs if s != "0x0"}, key=lambda s: int(s.split("x")[0]))
    get = lambda key, size: runs.get((key[0], key[1], size)) if key else None
    first, last = (sizes[0], sizes[-1]) if sizes else (None, None)
    loads = ", ".join(f"{v:.1f}" for v in context.get("load_avg", []))
    print(f"Machine: {context.get('num_cpus', '?')} cores at {context.get('mhz_per_cpu', '?')} MHz, "
          f"run {context.get('date', '?')}, load average {loads or '?'} at the start of the last binary\n")

    head = "| action | " + " | ".join(f"ours {s} | Qt {s} | ours/Qt" for s in sizes) + f" | growth ours {first}→{last} |"
    print(head)
    print("|" + "---|" * (2 + 3 * len(sizes)))
    for label, ours, qt, read in ROWS:
        cells = []
        for s in sizes:
            o, q = read(get(ours, s)), read(get(qt, s))
            cells += [us(o), us(q), ratio(o, q)]
        growth = ratio(read(get(ours, last)), read(get(ours, first))) if ours else \
            ratio(read(get(qt, last)), read(get(qt, first))) + " (Qt)"
        print(f"| {label} | " + " | ".join(cells) + f" | {growth} |")

    print("\nWhere a Qt Ctrl+End stops, and what reaching the true last row costs it:\n")
    print("| size | Qt Ctrl+End reaches row | of | true last: rows fetched | its memory growth |")
    print("|---|---|---|---|---|")
    for s in sizes:
        c, t = get(("qt", "MasterCtrlEnd"), s), get(("qt", "MasterTrueLast"), s)
        if c and t:
            print(f"| {s} | {c['row_reached']:.0f} | {c['rows']:.0f} | {t['row_reached']:.0f} | {t['rss_growth_MiB']:.1f} MiB |")

    print("\n| layer figure | " + " | ".join(sizes) + f" | growth {first}→{last} |")
    print("|---|" + "---|" * (len(sizes) + 1))
    for label, key, read in LAYER_ROWS:
        vals = [read(get(key, s)) for s in sizes]
        print(f"| {label} | " + " | ".join(us(v) for v in vals) + f" | {ratio(vals[-1], vals[0])} |")

    print("\n| memory (whole process) | empty | " + " | ".join(f"ours {s} | Qt {s}" for s in sizes) + " |")
    print("|---|---|" + "---|---|" * len(sizes))
    for label, action in MEMORY_ROWS:
        empty = mem(runs.get(("ours", action, "0x0")))
        qtEmpty = mem(runs.get(("qt", action, "0x0")))
        cells = [f"{mib(empty)} (Qt {mib(qtEmpty)})"]
        for s in sizes:
            cells += [mib(mem(runs.get(("ours", action, s)))), mib(mem(runs.get(("qt", action, s))))]
        print(f"| {label} | " + " | ".join(cells) + " |")

    print("\nGoals (each line: the goal, then every case checked, misses in bold):\n")
    goals = {}

    def goal(kind, text, ok):
        goals.setdefault(kind, []).append((text, ok))

    flat = "every action flat within 2x from %s to %s" % (first, last)
    for label, ours, qt, read in ROWS:
        if ours and qt and first != last:
            a, b = read(get(ours, first)), read(get(ours, last))
            if a and b:
                goal(flat, f"{label} {ratio(b, a)}x", b / a <= 2)
    for label, ours, qt, read in ROWS:
        if ours and qt:
            for s in sizes:
                o, q = read(get(ours, s)), read(get(qt, s))
                if o is not None and q is not None:
                    goal("every action at least as fast as the Qt way", f"{label} at {s} {ratio(o, q)}", o <= q)
    for s in sizes:
        v = median(get(("data", "MasterMove"), s))
        if v is not None:
            goal("master move in the data layer ≤ 200 µs", f"{s} {us(v)}", v <= 200)
        for action in ("MasterMove", "MasterMoveAway"):
            v = median(get(("ours", action), s))
            if v is not None:
                goal("master move through the grids ≤ 0.15 ms median", f"{action} {s} {us(v)}", v <= 150)
        o, q = median(get(("ours", "TypeChar"), s)), median(get(("qt", "TypeChar"), s))
        if o is not None and q:
            goal("a typed character ≤ 0.5x the Qt way's", f"{s} {ratio(o, q)}", o <= 0.5 * q)
        for action in ("StartWarm", "StartCold"):
            o, q = median(get(("ours", action), s)), median(get(("qt", action), s))
            if o is not None and q:
                goal("process start to first paint ≤ 0.8x the Qt way's", f"{action} {s} {ratio(o, q)}", o <= 0.8 * q)
        m, p = median(get(("ours", "MasterMove"), s)), p99(get(("ours", "MasterMove"), s))
        if m is not None:
            goal("master move through the grids ≤ 0.5 ms median, ≤ 2 ms p99", f"{s} {us(m)} / {us(p)}",
                 m <= 500 and p <= 2000)
        for action in ("MasterCtrlEnd", "DetailCtrlEnd"):
            v = median(get(("ours", action), s))
            if v is not None:
                goal("Ctrl+End to the true last record ≤ 1 ms", f"{action} {s} {us(v)}", v <= 1000)
        for action in ("AppendMaster", "AppendDetail"):
            b = get(("ours", action), s)
            a, c = median(b), (b or {}).get("commit_us")
            if a is not None and c is not None:
                goal("append + post ≤ 1 ms beyond the commit itself", f"{action} {s} {us(a)} − {us(c)}",
                     a - c <= 1000)
        for _, action in MEMORY_ROWS:
            e, v = mem(runs.get(("ours", action, "0x0"))), mem(runs.get(("ours", action, s)))
            if e is not None and v is not None:
                goal("peak memory within 10 MiB of the empty tables' figure", f"{action} {s} +{v - e:.1f} MiB",
                     v - e <= 10)
    for kind, cases in goals.items():
        missed = sum(1 for _, ok in cases if not ok)
        verdict = "met" if missed == 0 else f"**missed {missed} of {len(cases)}**"
        print(f"- {kind}: {verdict}. " + "; ".join(t if ok else f"**{t}**" for t, ok in cases))

if __name__ == "__main__":
    main(sys.argv[1:])
