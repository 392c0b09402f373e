#!/usr/bin/python3
"""Instruction counts of the whole command against the replay of its output, under callgrind.

usage: profile_command.py [BUILD]   (BUILD defaults to build-bench, a Release tree with morvel_bench)
Runs BM_CommandVsReplay/500/4 under valgrind's callgrind and prints per run: the instructions of the
command (its start and its two picks) and of the replay, their ratio, the host's share of the
command, and the command's largest parts (inclusive).
Counts are repeatable from run to run, unlike times on a shared machine. The raw profile stays in
BUILD/callgrind.command for callgrind_annotate.
"""
import os
import re
import subprocess
import sys

PARTS = [
    ("hole pick: hole table", "morvel::BuildHoleTable(void*, void*, void*)"),
    ("side-view pick and generation", "morvel::OnSideViewPicked(int, void*, void*, void*)"),
    ("  section figures: drilled", "morvel::DrawDrillSection("),
    ("  section figures: tapped", "morvel::DrawTapSection("),
    ("  section figures: plain", "morvel::DrawPlainSection("),
    ("  trimming: HoleUp", "morvel::TrimUpItem("),
    ("  trimming: HoleDown", "morvel::TrimDownItem("),
    ("  trimming: HoleThru", "morvel::TrimThruItems("),
    ("  centre lines", "morvel::DrawCentreLine("),
    ("  bolts (outline, head, thread, centre line, note)", "morvel::DrawBolt("),
    ("    of which the note", "morvel::WriteBoltNote("),
    ("  HoleLayer DB per hole", "morvel::FillHoleLayers("),
    ("sin/cos", "__sincos"),
]


def annotate(profile, *options):
    return subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", *options, profile],
                          capture_output=True, text=True, check=True).stdout


def callees(profile, function):
    """[(inclusive cost of the calls, calls, callee)] of the calls function makes."""
    lines = annotate(profile, "--tree=calling").splitlines()
    edges = []
    for i, line in enumerate(lines):
        if "*  " in line and function in line:
            for edge in lines[i + 1:]:
                m = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+>\s+(.*) \(([\d,]+)x\)(.*)$", edge)
                if not m:
                    break
                edges.append((int(m.group(1).replace(",", "")), int(m.group(3).replace(",", "")),
                              m.group(2) + m.group(4)))
            break
    return edges


def cost_of(rows, needle):
    # A function shows once per object it was seen in (the libm name appears with and without it).
    return max((n for n, name in rows if needle in name), default=0)


def is_host_call(name):
    return re.search(r"\?\?\?:Qev[A-Z][a-z]{2}[A-Z]", name) is not None and "libQevLib" in name


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    profile = os.path.join(build, "callgrind.command")
    bench = os.path.join(build, "bin", "morvel_bench")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile,
                    "--toggle-collect=bench::*BM_CommandVsReplay*", bench,
                    "--benchmark_filter=CommandVsReplay/500/4/"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = []
    for line in annotate(profile).splitlines():
        m = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+(.*)$", line)
        if m:
            rows.append((int(m.group(1).replace(",", "")), m.group(2)))
    edges = callees(profile, "BM_CommandVsReplay(")
    # The replay is inlined into the benchmark: it is the host calls the benchmark makes itself.
    replay_cost = sum(cost for cost, _, name in edges if is_host_call(name))
    picks = sum(calls for _, calls, name in edges if "qev::CompletePick(" in name)
    runs = picks // 2
    starts = sum(calls for _, calls, name in edges if "qev::StartCommand()" in name)
    trials = sum(calls for _, calls, name in edges if "bench::PrepareCommand(" in name)
    replays = runs - trials  # every trial runs the command once before its timed rounds
    command_cost = sum(cost for cost, _, name in edges if "qev::CompletePick(" in name or "qev::StartCommand()" in name)
    command = command_cost / runs
    replay = replay_cost / replays
    print(f"runs: {runs} commands ({starts} timed starts), {replays} replays; instructions per run")
    print(f"{'whole command':<56}{command:>14,.0f}")
    print(f"{'replay of its output':<56}{replay:>14,.0f}")
    print(f"{'ratio':<56}{command / replay:>14.2f}")
    host = sum(n for n, name in rows if is_host_call(name)) - replay_cost
    picking = cost_of(rows, "qev::CompletePick(") - cost_of(rows, "morvel::OnHolesPicked(") - \
        cost_of(rows, "morvel::OnSideViewPicked(")
    print(f"{'host calls the command makes (QevXxx, inclusive)':<56}{host / runs:>14,.0f}")
    print(f"{'picking outside the callbacks (host, with the pick filters)':<56}{picking / runs:>14,.0f}")
    print(f"{'command without the host (plug-in, libc, registry)':<56}{command - (host + picking) / runs:>14,.0f}")
    start = sum(cost for cost, _, name in edges if "qev::StartCommand()" in name) / starts
    print(f"{'command start (settings read, hole pick opened)':<56}{start:>14,.0f}")
    for label, needle in PARTS:
        print(f"{label:<56}{cost_of(rows, needle) / runs:>14,.0f}")


if __name__ == "__main__":
    main()
