#!/usr/bin/python3
"""Prints the table of figures, values and goals from a Google Benchmark JSON run.

usage: report.py FIGURES.json RUN.json [RUN.json ...]   (or: report.py --filter FIGURES.json, the
benchmark filter). A figure's value is the median over the runs' repetitions of its benchmark's
counter (or of its real_time when the counter is "real_time"); one without a benchmark, or whose
benchmark did not run, is "not measured". A figure whose goal is null is reported only.
"""
import json
import re
import sys


def load_figures(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)["figures"]


def benchmark_filter(figures):
    names = sorted({f["benchmark"] for f in figures if f.get("benchmark")})
    # Anchored at the start: the run names carry suffixes (/min_time, /manual_time, _median).
    return "|".join("^" + re.escape(n).replace("\\/", "/") + "(/|$)" for n in names)


def medians(run):
    """{(run_name, field): value} from the median aggregates, or the single run without repetitions."""
    values, singles = {}, {}
    for b in run.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        fields = {k: v for k, v in b.items() if isinstance(v, (int, float)) and not isinstance(v, bool)}
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                for k, v in fields.items():
                    values[(name, k)] = v
        elif "error_occurred" not in b:
            for k, v in fields.items():
                singles.setdefault((name, k), []).append(v)
    for key, vs in singles.items():
        if key not in values:
            vs = sorted(vs)
            values[key] = vs[len(vs) // 2]
    return values


def find(values, benchmark, counter):
    for (name, field), v in values.items():
        if field == counter and (name == benchmark or name.startswith(benchmark + "/")):
            return v
    return None


def verdict(value, goal, better):
    if value is None:
        return "not measured"
    if goal is None:
        return "reported"
    ok = value <= goal if better == "lower" else value >= goal
    return "met" if ok else "not met"


def report(figures, values):
    rows = [("figure", "value", "goal", "result")]
    for f in figures:
        value = None
        if f.get("benchmark") and f.get("counter"):
            value = find(values, f["benchmark"], f["counter"])
            if value is not None:
                value *= f.get("scale", 1)
        unit = f.get("unit", "")
        shown = "not measured" if value is None else f"{value:.3g} {unit}".strip()
        sign = "<=" if f.get("better", "lower") == "lower" else ">="
        goal = "-" if f.get("goal") is None else f"{sign} {f['goal']:g} {unit}".strip()
        rows.append((f["figure"], shown, goal,
                     verdict(value, f["goal"], f.get("better", "lower"))))
    widths = [max(len(r[i]) for r in rows) for i in range(4)]
    for i, r in enumerate(rows):
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))


def main(argv):
    if len(argv) == 3 and argv[1] == "--filter":
        print(benchmark_filter(load_figures(argv[2])))
        return 0
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    figures = load_figures(argv[1])
    values = {}
    for path in argv[2:]:
        try:
            with open(path, encoding="utf-8") as f:
                values.update(medians(json.load(f)))
        except (OSError, ValueError) as e:
            print(f"report.py: cannot read the run {path}: {e}", file=sys.stderr)
    report(figures, values)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
