#!/usr/bin/env python3
"""Runs each benchmark with polante and the same program in Python 3, Lua 5.4
and Tcl 8.6, alternating them, and prints the median times and the ratios
polante/peer. Benchmarks are never tests: nothing here fails a build.

    python3 bench/run.py [--rounds N] [--only NAME ...] [--polante PATH]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = [("python3", ".py", ["python3"]), ("lua5.4", ".lua", ["lua5.4"]), ("tclsh8.6", ".tcl", ["tclsh8.6"])]
# A benchmark may also hold a shell script (.sh) running a tool that does the
# same work (ImageMagick's convert for the picture benchmarks).
PEERS.append(("sh", ".sh", ["sh"]))


def interpreter(name):
    """The system's own interpreter (what the install script installs), not a
    version manager's launcher script that adds its own start-up time."""
    system = os.path.join("/usr/bin", name)
    return system if os.access(system, os.X_OK) else shutil.which(name)


def run(cmd, cwd):
    """Runs a command; returns (seconds, peak resident kB, output)."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = proc.stdout.read()
    proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = status
    return elapsed, usage.ru_maxrss, out.decode("utf-8", "replace").strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--polante", default=os.path.join(HERE, "..", "build", "polante"))
    args = ap.parse_args()
    names = sorted(d for d in os.listdir(HERE) if os.path.isfile(os.path.join(HERE, d, d + ".plw")))
    if args.only:
        names = [n for n in names if n in args.only]
    rows = []
    for name in names:
        folder = os.path.join(HERE, name)
        runners = [("polante", [os.path.abspath(args.polante), "-console", name + ".plw"])]
        for label, ext, cmd in PEERS:
            src = os.path.join(folder, name + ext)
            exe = interpreter(cmd[0])
            if os.path.exists(src) and exe:
                runners.append((label, [exe] + cmd[1:] + [name + ext]))
        times = {label: [] for label, _ in runners}
        mem = {label: 0 for label, _ in runners}
        outputs = {}
        for _ in range(args.rounds):
            for label, cmd in runners:  # alternate so that load affects all alike
                t, rss, out = run(cmd, folder)
                times[label].append(t)
                mem[label] = max(mem[label], rss)
                outputs[label] = out
        med = {label: statistics.median(v) for label, v in times.items()}
        agree = all(o == outputs["polante"] for o in outputs.values())
        rows.append((name, med, mem, agree))
    header = f"{'benchmark':10} {'polante':>9} {'python3':>9} {'lua5.4':>9} {'tclsh8.6':>9} {'sh':>9}  {'/python':>8} {'/lua':>8} {'/tcl':>8} {'/sh':>8}  {'polante peak':>12}  same output"
    print(header)
    for name, med, mem, agree in rows:
        p = med["polante"]
        cells = [f"{med[k]:9.3f}" if k in med else f"{'-':>9}" for k in ("polante", "python3", "lua5.4", "tclsh8.6", "sh")]
        ratios = [f"{p / med[k]:8.2f}" if k in med else f"{'-':>8}" for k in ("python3", "lua5.4", "tclsh8.6", "sh")]
        print(f"{name:10} {' '.join(cells)}  {' '.join(ratios)}  {mem['polante']:>9} kB  {'yes' if agree else 'NO'}")
    print(f"(medians of {args.rounds} alternating rounds, seconds; ratios are polante/peer)")


if __name__ == "__main__":
    sys.exit(main())
