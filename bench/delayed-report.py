#!/usr/bin/env python3
"""The delayed-link report of bench/run-delayed: for each delay a table of the actions'
medians, ours beside the Qt way (plain and tuned) and the ratio against the faster Qt
way, then each action's statements and round trips as the counting relay saw them
(median per action; the most any one action took in brackets), with the round trip
that a TCP connect took and that of a SELECT 1 (pgbench) through the relay and the machine's load when the run began."""
import json
import pathlib
import sys

STACKS = ("ours", "qt", "qttuned")
NAMES = {
    "Open": "Open both tables + wiring, window shown",
    "MasterMove": "Master one record down",
    "MasterPageDown": "Master page down",
    "DetailPageDown": "Detail page down",
    "MasterLastRepeated": "Master Ctrl+End",
    "DetailLastRepeated": "Detail Ctrl+End",
    "BigMasterMove": "Onto the master with 10,000 lines",
    "AppendDetail": "Append a line and post",
}


def load(folder):
    runs = []
    for path in sorted(folder.glob("delay-*.json"), key=lambda p: float(p.stem.split("-", 1)[1])):
        delay = path.stem.split("-", 1)[1]
        info = dict(line.split("=", 1) for line in (folder / f"delay-{delay}.info").read_text().splitlines() if "=" in line)
        results = {}
        for b in json.loads(path.read_text())["benchmarks"]:
            if b.get("run_type") == "aggregate" or b.get("error_occurred"):
                continue
            stack, action, size = b["name"].split("/")[:3]
            time = b.get("median_us", b.get("create_us", 0) + b.get("show_us", 0))
            if action == "Open":
                time = b["real_time"]  # create and show together, as the main report takes it
            results[(stack, action)] = (time, b.get("statements"), b.get("round_trips"), b.get("round_trips_max"), size)
        runs.append((delay, info, results))
    return runs


def ms(us):
    return f"{us / 1000:.2f} ms" if us >= 1000 else f"{us:.0f} µs"


def traffic(entry):
    if entry is None or entry[1] is None:
        return "–"
    return f"{entry[1]:g} / {entry[2]:g} ({entry[3]:g})"


def main():
    folder = pathlib.Path(sys.argv[1])
    runs = load(folder)
    actions = [a for a in NAMES if any((s, a) in r for _, _, r in runs for s in STACKS)]
    for delay, info, results in runs:
        size = next((e[4] for e in results.values()), "?")
        print(f"\n### {delay} ms each way (round trip {info.get('rtt_ms', '?')} ms by TCP connect, {info.get('query_ms', '?')} ms for a SELECT 1), {size}, "
              f"load {info.get('load', '?')} on {info.get('cores', '?')} cores, {info.get('date', '')}\n")
        print("| action | ours | Qt way | Qt tuned | ours/best Qt |")
        print("|---|---|---|---|---|")
        for a in actions:
            ours, qt, tuned = (results.get((s, a)) for s in STACKS)
            best = min((e[0] for e in (qt, tuned) if e), default=None)
            ratio = f"{ours[0] / best:.2f}" if ours and best else "–"
            print(f"| {NAMES[a]} | " + " | ".join(ms(e[0]) if e else "–" for e in (ours, qt, tuned)) + f" | {ratio} |")
    if runs:
        delay, _, results = runs[-1]
        print(f"\nStatements / round trips per action, median (most in one action), at {delay} ms:\n")
        print("| action | ours | Qt way | Qt tuned |")
        print("|---|---|---|---|")
        for a in actions:
            print(f"| {NAMES[a]} | " + " | ".join(traffic(results.get((s, a))) for s in STACKS) + " |")


if __name__ == "__main__":
    main()
