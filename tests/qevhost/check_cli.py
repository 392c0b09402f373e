#!/usr/bin/env python3
"""qevhost as a scripting user meets it: --version, --help, exit statuses, '-' for standard output,
--quiet, and a command that cannot start for want of its master workbook."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def run(argv, cwd, env=None):
    return subprocess.run(argv, cwd=cwd, capture_output=True, env=env, timeout=120)


def main():
    qevhost, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    drawing = os.path.join(examples, "plates.json")
    session = os.path.join(examples, "plates.session.json")
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"))

        version = run([qevhost, "--version"], scratch, env)
        check(version.returncode == 0 and version.stdout.startswith(b"qevhost 1."),
              f"--version: exit {version.returncode}, {version.stdout!r}")

        shown = run([qevhost, "--help"], scratch, env)
        for part in (b"Examples:", b"Exit status:", b"  3  input refused"):
            check(shown.returncode == 0 and part in shown.stdout, f"--help lacks {part!r}")
        sub = run([qevhost, "generate", "--help"], scratch, env)
        check(b"default: the drawing's views.side" in sub.stdout, "generate --help shows no default for --side")

        usage = [
            (["frobnicate", drawing], b'unknown subcommand "frobnicate"'),
            (["run"], b"SESSION"),
            (["run", session, "--no-such-option"], b"--no-such-option"),
            (["generate", drawing, "--view", "1,2"], b"--view"),
            (["generate", drawing, "--out", "-", "--dxf", "-"], b"only one output can go to standard output"),
        ]
        for args, mention in usage:
            r = run([qevhost] + args, scratch, env)
            check(r.returncode == 2 and mention in r.stderr, f"{args}: exit {r.returncode}, {r.stderr!r}")

        refused = run([qevhost, "generate", os.path.join(scratch, "missing.json"), "--out", "r.json"], scratch, env)
        check(refused.returncode == 3, f"a missing drawing: exit {refused.returncode}")

        # '-' writes the very bytes the file would hold; the run's own lines move to standard error.
        to_file = run([qevhost, "generate", drawing, "--out", "file.json", "--quiet"], scratch, env)
        check(to_file.returncode == 0 and to_file.stdout == b"", f"--quiet: exit {to_file.returncode}, {to_file.stdout!r}")
        for option, name in (("--out", "file.json"), ("--dxf", "file.dxf"), ("--png", "file.png")):
            if option != "--out":
                run([qevhost, "generate", drawing, option, name, "--quiet"], scratch, env)
            piped = run([qevhost, "generate", drawing, option, "-"], scratch, env)
            with open(os.path.join(scratch, name), "rb") as f:
                expected = f.read()
            check(piped.returncode == 0 and piped.stdout == expected,
                  f"{option} -: exit {piped.returncode}, {len(piped.stdout)} bytes, expected {len(expected)}")
            check(b"Fasteners:" in piped.stderr, f"{option} -: the run's lines did not go to standard error")
        check(not os.path.exists(os.path.join(scratch, "-")), "a file named - was written")

        # An installation without qev_ap/Morvel.xls: the command says so and never starts.
        bin_copy = os.path.join(scratch, "install", "bin")
        os.makedirs(bin_copy)
        for f in [qevhost] + glob.glob(os.path.join(os.path.dirname(qevhost), "lib*.so")):
            shutil.copy2(f, bin_copy)
        alone = run([os.path.join(bin_copy, "qevhost"), "generate", drawing, "--out", "alone.json"], scratch, env)
        check(alone.returncode == 1 and b"did not start" in alone.stderr,
              f"without the master workbook: exit {alone.returncode}, {alone.stderr!r}")
        check(os.path.exists(os.path.join(scratch, "alone.json")), "without the master workbook: no result drawing")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
