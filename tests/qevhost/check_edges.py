#!/usr/bin/env python3
"""qevhost at the edges of the file system and of its process: outputs over special files, a
closed standard output, a file size limit, a full disk, a registry file that is a FIFO.

check_edges.py --qevhost BIN --session FILE --out FOLDER --case NAME
Exits 0 when the case holds, 77 when this machine cannot set it up (CTest: skipped)."""
import argparse
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import time

SKIP = 77
TIMEOUT = 60


def fail(message, result=None):
    if result is not None:
        message += f"\nexit {result.returncode}\nstdout:\n{result.stdout}\nstderr:\n{result.stderr}"
    print(message)
    sys.exit(1)


def leftovers(folder):
    return sorted(name for name in os.listdir(folder) if ".tmp-" in name)


def run(args, folder, extra, **kwargs):
    command = [args.qevhost, "run", args.session, "--registry", os.path.join(folder, "HKCU.reg")] + extra
    return subprocess.run(command, cwd=folder, capture_output="stdout" not in kwargs, text=True,
                          timeout=TIMEOUT, **kwargs)


def expect_refused_special(args, folder, option, node, kind):
    result = run(args, folder, [option, node])
    if result.returncode == 0:
        fail(f"{option} over {kind} was accepted", result)
    if "not a regular file" not in result.stderr or node not in result.stderr:
        fail(f"no message naming {node} as not a regular file", result)
    mode = os.lstat(node).st_mode
    if not (stat.S_ISFIFO(mode) or stat.S_ISCHR(mode)):
        fail(f"{node} was replaced by a regular file")
    if leftovers(folder):
        fail(f"temporary files left: {leftovers(folder)}")


def case_outputs_over_a_fifo(args, folder):
    fifo = os.path.join(folder, "pipe")
    os.mkfifo(fifo)
    for option in ("--out", "--transcript", "--bom"):
        expect_refused_special(args, folder, option, fifo, "a FIFO")


def case_output_over_a_character_device(args, folder):
    device = os.path.join(folder, "null")
    try:
        os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    except OSError:
        return SKIP
    expect_refused_special(args, folder, "--out", device, "a character device")


def case_closed_standard_output(args, folder):
    read_end, write_end = os.pipe()
    os.close(read_end)  # every write to standard output fails, from the first line on
    out = os.path.join(folder, "r.json")
    try:
        result = run(args, folder, ["--out", out, "--transcript", os.path.join(folder, "t.jsonl")],
                     stdout=write_end, stderr=subprocess.PIPE)
    finally:
        os.close(write_end)
    if result.returncode < 0:
        fail(f"killed by signal {-result.returncode}\nstderr:\n{result.stderr}")
    if result.returncode == 0 or "standard output could not be written" not in result.stderr:
        fail(f"the failed standard output was not reported: exit {result.returncode}\nstderr:\n{result.stderr}")
    for name in ("r.json", "t.jsonl"):
        if os.path.getsize(os.path.join(folder, name)) == 0:
            fail(f"{name} was not written")


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (512, 512))  # well below a result drawing


def case_file_size_limit(args, folder):
    out = os.path.join(folder, "r.json")
    result = run(args, folder, ["--out", out], preexec_fn=limit_file_size)
    if result.returncode < 0:
        fail(f"killed by signal {-result.returncode}", result)
    if result.returncode == 0 or "File too large" not in result.stderr or out not in result.stderr:
        fail("the write past the size limit was not reported with its cause", result)
    if os.path.exists(out) or leftovers(folder):
        fail(f"files left: {os.listdir(folder)}")


def case_full_disk(args, folder):
    if shutil.which("unshare") is None:
        return SKIP
    disk = os.path.join(folder, "disk")
    os.mkdir(disk)
    probe = subprocess.run(["unshare", "-rm", "sh", "-c", f"mount -t tmpfs -o size=8k tmpfs {disk}"],
                           capture_output=True)
    if probe.returncode != 0:
        return SKIP
    out = os.path.join(disk, "r.json")
    # Filled to the last byte first: the host's file is created, but no byte of it fits.
    script = (f'mount -t tmpfs -o size=8k tmpfs "{disk}" && ! cat /dev/zero > "{disk}/filler" 2>/dev/null && "$@"; '
              f'status=$?; ls -A "{disk}" | tr "\\n" " "; exit $status')
    command = ["unshare", "-rm", "sh", "-c", script, "sh", args.qevhost, "run", args.session,
               "--registry", os.path.join(folder, "HKCU.reg"), "--out", out]
    result = subprocess.run(command, cwd=folder, capture_output=True, text=True, timeout=TIMEOUT)
    if result.returncode == 0:
        fail("the result drawing on a full disk was accepted", result)
    if "No space left on device" not in result.stderr or out not in result.stderr:
        fail("the full disk's message does not say why", result)
    # The listing of the disk, printed last: nothing written there, no temporary left.
    listing = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else ""
    if listing != "filler":
        fail(f"files left on the full disk: {listing}", result)


def case_registry_is_a_fifo(args, folder):
    fifo = os.path.join(folder, "HKCU.reg")
    os.mkfifo(fifo)
    try:
        result = run(args, folder, ["--out", os.path.join(folder, "r.json")])
    except subprocess.TimeoutExpired:
        fail("qevhost waited on the FIFO")
    if "not a regular file" not in result.stderr + result.stdout:
        fail("no message says the registry file is not a regular file", result)
    if not stat.S_ISFIFO(os.lstat(fifo).st_mode):
        fail("the FIFO was replaced")


def case_hand_over_program_starts_with_default_signals(args, folder):
    """qevhost ignores SIGPIPE and SIGXFSZ; the program the workbook is handed to must not."""
    report = os.path.join(folder, "sigign.txt")
    program = os.path.join(folder, "viewer.sh")
    with open(program, "w") as f:
        f.write(f'#!/bin/sh\ngrep "^SigIgn" /proc/self/status > "{report}.part" && mv "{report}.part" "{report}"\n')
    os.chmod(program, 0o755)
    session = os.path.join(folder, "master-open.session.json")
    with open(session, "w") as f:
        drawing = os.path.join(os.path.dirname(args.session), "three_plates.json")
        f.write('{"format": "qev-session", "version": 1, "drawing": "%s", "actions": [{"command": "Morvel"}, '
                '{"key": "confirm", "dialog": [{"click": 12002}]}]}' % drawing)
    args.session = session
    result = run(args, folder, ["--spreadsheet-program", program])
    if result.returncode != 0:
        fail("the Master Open session did not play", result)
    for _ in range(100):
        if os.path.exists(report):
            break
        time.sleep(0.1)
    else:
        fail("the hand-over program did not run", result)
    ignored = int(open(report).read().split()[1], 16)
    for number in (signal.SIGPIPE, signal.SIGXFSZ):
        if ignored & (1 << (number - 1)):
            fail(f"the hand-over program starts with {signal.Signals(number).name} ignored")


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qevhost", required=True)
    parser.add_argument("--session", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    args = parser.parse_args()
    args.session = os.path.abspath(args.session)
    folder = os.path.abspath(args.out)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # The tests run under python, which ignores SIGPIPE; the host must meet the default.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    status = CASES[args.case](args, folder)
    sys.exit(status or 0)


if __name__ == "__main__":
    main()
