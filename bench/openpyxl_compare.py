#!/usr/bin/python3
"""Compares loading and saving the 900,000-cell benchmark workbook with openpyxl
against the workbook component (bench_workbook), and prints both side by side.

    bench/openpyxl_compare.py [--runs N] [BENCH_WORKBOOK]

openpyxl is timed in its default load mode, which keeps formulas, since that is
the mode a tool that rewrites workbooks has to use.
"""
import argparse
import gc
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import openpyxl

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BINARY = os.path.join(REPO_ROOT, "build", "bin", "bench_workbook")


def status_bytes(field):
    """A field of /proc/self/status in bytes, as bench_workbook reads it."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return -1


def run_ours(binary):
    out = subprocess.run([binary], check=True, capture_output=True, text=True).stdout
    figures = {}
    patterns = {
        "cells": r"^cells: (\d+)",
        "load": r"^load: median ([\d.]+) s",
        "save": r"^save: median ([\d.]+) s",
        "total": r"^load\+save: median ([\d.]+) s",
        "bytes_per_cell": r"^peak memory: ([\d.]+) bytes/cell",
    }
    for key, pattern in patterns.items():
        match = re.search(pattern, out, re.MULTILINE)
        if match is None:
            sys.exit("cannot find '%s' in the output of %s:\n%s" % (key, binary, out))
        figures[key] = float(match.group(1))
    return figures


def run_openpyxl(input_path, output_path, runs, cells):
    baseline = status_bytes("VmRSS")
    loads, saves, totals = [], [], []
    for _ in range(runs):
        t0 = time.perf_counter()
        wb = openpyxl.load_workbook(input_path)
        t1 = time.perf_counter()
        wb.save(output_path)
        t2 = time.perf_counter()
        loads.append(t1 - t0)
        saves.append(t2 - t1)
        totals.append(t2 - t0)
        # Drop this run's workbook before the next load, as bench_workbook does.
        del wb
        gc.collect()
    peak = status_bytes("VmHWM")
    return {
        "cells": cells,
        "load": statistics.median(loads),
        "save": statistics.median(saves),
        "total": statistics.median(totals),
        "bytes_per_cell": (peak - baseline) / cells,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", nargs="?", default=DEFAULT_BINARY, help="path of bench_workbook")
    parser.add_argument("--runs", type=int, default=3, help="openpyxl runs (default 3)")
    args = parser.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit("no bench_workbook at %s; build it first (scripts/build)" % args.binary)

    print("bench_workbook: %s" % args.binary, flush=True)
    ours = run_ours(args.binary)
    cells = int(ours["cells"])

    with tempfile.TemporaryDirectory(prefix="openpyxl_compare.") as tmp:
        # The same bytes as a .vts file; openpyxl goes by the name's extension.
        input_path = os.path.join(tmp, "bench_input.xlsx")
        output_path = os.path.join(tmp, "bench_output.xlsx")
        subprocess.run([args.binary, "--make-only", input_path], check=True)
        print("openpyxl %s, %d runs on %d cells" % (openpyxl.__version__, args.runs, cells), flush=True)
        theirs = run_openpyxl(input_path, output_path, args.runs, cells)

    print()
    print("%-22s %14s %14s" % ("", "bench_workbook", "openpyxl"))
    print("%-22s %14.3f %14.3f" % ("load median (s)", ours["load"], theirs["load"]))
    print("%-22s %14.0f %14.0f" % ("load (cells/s)", cells / ours["load"], cells / theirs["load"]))
    print("%-22s %14.3f %14.3f" % ("save median (s)", ours["save"], theirs["save"]))
    print("%-22s %14.0f %14.0f" % ("save (cells/s)", cells / ours["save"], cells / theirs["save"]))
    print("%-22s %14.3f %14.3f" % ("load+save median (s)", ours["total"], theirs["total"]))
    print("%-22s %14.1f %14.1f" % ("peak (bytes/cell)", ours["bytes_per_cell"], theirs["bytes_per_cell"]))
    print()
    print("ratio openpyxl/bench_workbook, load+save time: %.1fx" % (theirs["total"] / ours["total"]))


if __name__ == "__main__":
    main()
