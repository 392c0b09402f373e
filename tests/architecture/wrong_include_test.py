#!/usr/bin/env python3
"""check_includes.py on altered copies of the tree: each wrong include fails, naming its file and
include. wrong_include_test.py SOURCE_ROOT"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# file, the include added to it, what the report must say
CASES = [
    ("morvel/section/section.cpp", "morvel/workflow/workflow.h", "only morvel/plugin/ includes workflow/"),
    ("morvel/trim/trim.cpp", "morvel/bolt/bolt.h", "morvel_trim does not depend on morvel_bolt"),
    ("morvel/geometry/geometry.cpp", "qevhost/json_io.h", "morvel/ never includes qevhost/"),
    ("platform/dialogs/framework_common.cpp", "morvel/tables/tables.h", "include nothing of morvel/"),
    ("morvel/ui/pickers.cpp", "platform/qevlib/host_control.h", "never its stand-in"),
]


def main():
    root = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="include-rules-") as scratch:
        for top in ("morvel", "platform", "qevhost"):
            shutil.copytree(os.path.join(root, top), os.path.join(scratch, top))
        for path, include, said in CASES:
            target = os.path.join(scratch, path)
            with open(target, encoding="utf-8") as f:
                original = f.read()
            with open(target, "w", encoding="utf-8") as f:
                f.write(f'#include "{include}"\n' + original)
            run = subprocess.run([sys.executable, os.path.join(HERE, "check_includes.py"), "--root", scratch],
                                 capture_output=True, text=True)
            with open(target, "w", encoding="utf-8") as f:
                f.write(original)
            named = [line for line in run.stdout.splitlines() if line.startswith(f'{path}: #include "{include}"')]
            if run.returncode != 1 or len(named) != 1 or said not in named[0]:
                print(f"FAILED: {path} including {include}: exit {run.returncode}\n{run.stdout}{run.stderr}")
                failures += 1
        clean = subprocess.run([sys.executable, os.path.join(HERE, "check_includes.py"), "--root", scratch],
                               capture_output=True, text=True)
        if clean.returncode != 0:
            print("FAILED: the restored copy is not clean\n" + clean.stdout)
            failures += 1
    print(f"wrong includes: {len(CASES) - failures} of {len(CASES)} named")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
