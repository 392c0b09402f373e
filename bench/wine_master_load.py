#!/usr/bin/python3
"""The master load through the test automation server as a local (out-of-process) server under
wine, the way a real spreadsheet application runs: cell by cell against block reads.

usage: wine_master_load.py --build WINBUILD --reader QEV_XLS_READER [--rounds N] [--out RUN.json]
WINBUILD is a Windows build tree (tests/windows/build_windows.sh); its wine prefix is made on
first use. Prints the figures and, with --out, writes them as a benchmark run for report.py:
the medians of the load's seconds each way, their ratio, and the dispatch calls each load made
(the server counts the IDispatch::Invoke calls it answers)."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "windows"))
import winehost  # noqa: E402

NAME = "WINE_MasterLoadLocalServer"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--reader", required=True, help="the Linux qev_xls_reader, for the server's cell dump")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--out")
    args = parser.parse_args()

    wine = winehost.Wine(args.build)
    wine.create_prefix()
    wine.stop_server()
    wine.start_server()
    workbook = os.path.join(SOURCE, "data", "Morvel.xls")
    subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "windows", "make_cell_dump.py"), args.reader,
                    workbook, os.path.join(wine.bin, "Morvel.xls.cells")], check=True)
    base = os.path.join(wine.build, "bench-base")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(os.path.join(base, "qev_ap"))
    shutil.copyfile(workbook, os.path.join(base, "qev_ap", "Morvel.xls"))
    busy = os.path.join(wine.bin, "busy.txt")
    if os.path.exists(busy):
        os.remove(busy)
    wine.register_server(local=True)
    wine.clear_server_log()
    try:
        run = wine.run([wine.wine, os.path.join(wine.bin, "master_load_bench.exe"), winehost.windows_path(base),
                        str(args.rounds)], timeout=1800)
    finally:
        wine.register_server()
        wine.stop_server()
        shutil.rmtree(base, ignore_errors=True)
    if run.returncode != 0:
        sys.exit(f"master_load_bench.exe exited with {run.returncode}:\n{run.stdout}{run.stderr}")
    figures = {}
    for line in run.stdout.splitlines():
        parts = line.split()
        if len(parts) == 2:
            figures[parts[0]] = float(parts[1])
    # The server logs the calls of each application as it goes: the cold load's first, then the
    # rounds' alternating cell by cell and block, the held one's last.
    calls = [int(re.findall(r"\d+", l)[0]) for l in wine.server_log() if l.startswith("calls ")]
    rounds = calls[1:1 + 2 * args.rounds]
    if len(calls) < 2 + 2 * args.rounds:
        sys.exit(f"the server logged the calls of {len(calls)} applications: {wine.server_log()}")
    figures["perCellCalls"] = max(rounds[0::2])
    figures["blockCalls"] = max([calls[0]] + rounds[1::2])
    for name, value in figures.items():
        print(f"{name}: {value}")
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            json.dump({"benchmarks": [dict(name=NAME, run_name=NAME, run_type="iteration", **figures)]}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
