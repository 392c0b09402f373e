#!/usr/bin/python3
"""Instructions of the whole command against the replay of every host call it makes, under callgrind.

usage: profile_host_calls.py [BUILD] [--out RUN.json]   (BUILD defaults to build-bench, a Release
tree with morvel_host_calls_bench; --out also writes the ratios as a run report.py reads, under
the benchmark names CALLGRIND_CommandVsHostCalls/<holes>/<plates>, counter instructionRatio). Runs BM_CommandVsHostCalls under valgrind's callgrind, counting only
inside its two timed parts, and prints per drawing the instructions of each (inclusive, over all
rounds: both run equally often) and their ratio, the figure of record. The raw profiles stay in
BUILD/callgrind.host-calls.<holes>-<plates> for callgrind_annotate.
"""
import json
import os
import re
import subprocess
import sys

DRAWINGS = ["500/4", "500/20"]
PARTS = {"command": "bench::(anonymous namespace)::TimedCommand(", "replay": "bench::(anonymous namespace)::TimedReplay("}


def inclusive(profile, needle):
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", profile],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        m = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+(.*)$", line)
        if m and needle in m.group(2):
            return int(m.group(1).replace(",", ""))
    return 0


def main():
    args = sys.argv[1:]
    out = None
    if "--out" in args:
        k = args.index("--out")
        out = args[k + 1]
        del args[k:k + 2]
    build = args[0] if args else "build-bench"
    bench = os.path.join(build, "bin", "morvel_host_calls_bench")
    runs = []
    print(f"{'drawing (holes/plates)':<24}{'command':>16}{'replay':>16}{'ratio':>8}")
    for drawing in DRAWINGS:
        profile = os.path.join(build, "callgrind.host-calls." + drawing.replace("/", "-"))
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile,
                        "--toggle-collect=bench::*Timed*", bench,
                        f"--benchmark_filter=CommandVsHostCalls/{drawing}/", "--benchmark_min_time=0.2"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        command, replay = (inclusive(profile, PARTS[k]) for k in ("command", "replay"))
        ratio = command / replay if replay else float("nan")
        print(f"{drawing:<24}{command:>16,}{replay:>16,}{ratio:>8.3f}")
        runs.append({"name": "CALLGRIND_CommandVsHostCalls/" + drawing, "run_type": "iteration",
                     "instructionRatio": ratio, "commandInstructions": command, "replayInstructions": replay})
    if out:
        with open(out, "w", encoding="utf-8") as f:
            json.dump({"benchmarks": runs}, f, indent=1)


if __name__ == "__main__":
    main()
