#!/usr/bin/env python3
"""Prints the benchmark figures as Markdown tables: ours beside the Qt way, plain and
tuned, per action and table size, the ratios against both, the growth from the smallest
to the largest size, and each goal met or missed. Reads Google Benchmark JSON files."""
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


# The three stacks: ours, the plain Qt way, the tuned Qt way.
QT_WAYS = (("qt", "plain"), ("qttuned", "tuned"))


def commit(b):
    return None if b is None else b.get("commit_us")


def beyond_commit(b):
    a, c = median(b), commit(b)
    return None if a is None or c is None else a - c


# (label, our action, the Qt ways' action, how to read the figure); None: that side has none.
ROWS = [
    ("Open both tables + wiring, window shown", "Open", "Open", median),
    ("Master one record down (median)", "MasterMove", "MasterMove", median),
    ("Master one record down (p99)", "MasterMove", "MasterMove", p99),
    ("… away from the start, onto masters not shown before (median)", "MasterMoveAway", "MasterMoveAway", median),
    ("… away from the start (p99)", "MasterMoveAway", "MasterMoveAway", p99),
    ("… plain Qt filter without NOCASE (median)", None, "MasterMoveBinaryFilter", median),
    ("Page Down, master grid", "MasterPageDown", "MasterPageDown", median),
    ("Page Down, detail grid", "DetailPageDown", "DetailPageDown", median),
    ("Ctrl+End master to the true last record, fresh window", "MasterLastFresh", "MasterLastFresh", median),
    ("Ctrl+End master to the true last record, repeated", "MasterLastRepeated", "MasterLastRepeated", median),
    ("Ctrl+End master, Qt view as it stands (stops early), fresh", None, "MasterCtrlEndAsIs", median),
    ("Ctrl+End in the 10,000 lines, fresh window", "DetailLastFresh", "DetailLastFresh", median),
    ("Ctrl+End in the 10,000 lines, repeated", "DetailLastRepeated", "DetailLastRepeated", median),
    ("Move onto the 10,000-line master", "BigMasterMove", "BigMasterMove", median),
    ("Page Down in its 10,000 lines (median)", "BigMasterPageThrough", "BigMasterPageThrough", median),
    ("Page Down in its 10,000 lines (p99)", "BigMasterPageThrough", "BigMasterPageThrough", p99),
    ("Append + post, master", "AppendMaster", "AppendMaster", median),
    ("… its commit alone (same loop)", "AppendMaster", "AppendMaster", commit),
    ("… the append beyond its commit", "AppendMaster", "AppendMaster", beyond_commit),
    ("Append + post, detail", "AppendDetail", "AppendDetail", median),
    ("… its commit alone (same loop)", "AppendDetail", "AppendDetail", commit),
    ("… the append beyond its commit", "AppendDetail", "AppendDetail", beyond_commit),
    ("A character typed in the open cell editor (median)", "TypeChar", "TypeChar", median),
    ("A wheel notch (ours moves the record, the Qt views only scroll)", "WheelNotch", "WheelNotch", median),
    ("Window resized by a row", "Resize", "Resize", median),
    ("Process start to both grids painted, warm (median)", "StartWarm", "StartWarm", median),
    ("Process start to both grids painted, cold page cache (median)", "StartCold", "StartCold", median),
    ("Thumb dragged to the middle (master jumps, detail follows)", "ThumbToMiddle", None, median),
    ("Thumb dragged to the end", "ThumbToEnd", None, median),
    ("Find box: one keystroke", "FindKeystroke", None, median),
    ("Master move half way down (cold, reached by a jump)", "MasterMoveMiddle", None, median),
]
# Goals against the tuned Qt way: (action, at most this ratio).
TUNED_GOALS = [("MasterMove", 0.35), ("TypeChar", 0.5), ("MasterPageDown", 0.35), ("DetailPageDown", 0.35)]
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
    get = lambda stack, action, size: runs.get((stack, action, size)) if action else None
    first, last = (sizes[0], sizes[-1]) if sizes else (None, None)
    loads = ", ".join(f"{v:.1f}" for v in context.get("load_avg", []))
    print(f"Machine: {context.get('num_cpus', '?')} cores at {context.get('mhz_per_cpu', '?')} MHz, "
          f"run {context.get('date', '?')}, load average {loads or '?'} at the start of the last binary\n")

    def present(label, ours, qt, read):
        return any(read(get(st, a, s)) is not None for s in sizes
                   for st, a in (("ours", ours), ("qt", qt), ("qttuned", qt)))

    for s in sizes:
        print(f"| action, {s} | ours | Qt plain | Qt tuned | ours/plain | ours/tuned |")
        print("|---|---|---|---|---|---|")
        for label, ours, qt, read in ROWS:
            if not present(label, ours, qt, read):
                continue
            o = read(get("ours", ours, s))
            p, t = read(get("qt", qt, s)), read(get("qttuned", qt, s))
            print(f"| {label} | {us(o)} | {us(p)} | {us(t)} | {ratio(o, p)} | {ratio(o, t)} |")
        print()

    if first != last:
        print(f"Growth from {first} to {last} (the figure at {last} over the one at {first}):\n")
        print("| action | ours | Qt plain | Qt tuned |")
        print("|---|---|---|---|")
        for label, ours, qt, read in ROWS:
            if not present(label, ours, qt, read):
                continue
            cells = [ratio(read(get(st, a, last)), read(get(st, a, first)))
                     for st, a in (("ours", ours), ("qt", qt), ("qttuned", qt))]
            print(f"| {label} | " + " | ".join(cells) + " |")
        print()

    print("Where a Qt Ctrl+End stops, and what reaching the true last row costs it:\n")
    print("| size | way | Qt Ctrl+End reaches row | of | true last: rows fetched | its memory growth |")
    print("|---|---|---|---|---|---|")
    for s in sizes:
        for stack, way in QT_WAYS:
            c, t = get(stack, "MasterCtrlEndAsIs", s), get(stack, "MasterLastFresh", s)
            if c and t:
                print(f"| {s} | {way} | {c['row_reached']:.0f} | {c['rows']:.0f} | {t['row_reached']:.0f} "
                      f"| {t['rss_growth_MiB']:.1f} MiB |")

    print("\n| layer figure | " + " | ".join(sizes) + f" | growth {first}→{last} |")
    print("|---|" + "---|" * (len(sizes) + 1))
    for label, key, read in LAYER_ROWS:
        vals = [read(runs.get((key[0], key[1], s))) for s in sizes]
        print(f"| {label} | " + " | ".join(us(v) for v in vals) + f" | {ratio(vals[-1], vals[0])} |")

    stacks = (("ours", "ours"), ("qt", "Qt plain"), ("qttuned", "Qt tuned"))
    print("\n| memory (whole process) | " + " | ".join(f"{name} {s}" for s in ["empty"] + sizes for _, name in stacks) + " |")
    print("|---|" + "---|" * (3 * (len(sizes) + 1)))
    for label, action in MEMORY_ROWS:
        cells = [mib(mem(runs.get((st, action, s)))) for s in ["0x0"] + sizes for st, _ in stacks]
        print(f"| {label} | " + " | ".join(cells) + " |")

    print("\nGoals (each line: the goal, then every case checked, misses in bold):\n")
    goals = {}

    def goal(kind, text, ok):
        goals.setdefault(kind, []).append((text, ok))

    flat = "every action flat within 2x from %s to %s" % (first, last)
    for label, ours, qt, read in ROWS:
        if ours and qt and first != last:
            a, b = read(get("ours", ours, first)), read(get("ours", ours, last))
            if a and b:
                goal(flat, f"{label} {ratio(b, a)}x", b / a <= 2)
    for stack, way in QT_WAYS:
        for label, ours, qt, read in ROWS:
            if ours and qt and read is not commit:
                for s in sizes:
                    o, q = read(get("ours", ours, s)), read(get(stack, qt, s))
                    if o is not None and q is not None:
                        goal(f"every action at least as fast as the {way} Qt way", f"{label} at {s} {ratio(o, q)}",
                             o <= q)
    for s in sizes:
        for action, most in TUNED_GOALS:
            o, q = median(get("ours", action, s)), median(get("qttuned", action, s))
            if o is not None and q:
                goal(f"against the tuned Qt way: {action} ≤ {most}x", f"{s} {ratio(o, q)}", o <= most * q)
        v = median(get("data", "MasterMove", s))
        if v is not None:
            goal("master move in the data layer ≤ 200 µs", f"{s} {us(v)}", v <= 200)
        for action in ("MasterMove", "MasterMoveAway"):
            v = median(get("ours", action, s))
            if v is not None:
                goal("master move through the grids ≤ 0.15 ms median", f"{action} {s} {us(v)}", v <= 150)
        for action in ("StartWarm", "StartCold"):
            o, q = median(get("ours", action, s)), median(get("qt", action, s))
            if o is not None and q:
                goal("process start to first paint ≤ 0.8x the plain Qt way's", f"{action} {s} {ratio(o, q)}",
                     o <= 0.8 * q)
        m, p = median(get("ours", "MasterMove", s)), p99(get("ours", "MasterMove", s))
        if m is not None:
            goal("master move through the grids ≤ 0.5 ms median, ≤ 2 ms p99", f"{s} {us(m)} / {us(p)}",
                 m <= 500 and p <= 2000)
        for action in ("MasterLastFresh", "MasterLastRepeated", "DetailLastFresh", "DetailLastRepeated"):
            v = median(get("ours", action, s))
            if v is not None:
                goal("Ctrl+End to the true last record ≤ 1 ms", f"{action} {s} {us(v)}", v <= 1000)
        for action in ("AppendMaster", "AppendDetail"):
            b = get("ours", action, s)
            a, c = median(b), commit(b)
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
