#!/usr/bin/python3
"""The whole run beside its physical floor, at 3 companies x 10 sites and at
10 x 100 (every entry selected).

The floor is what no upgrade can beat: reading every file the run reads, in
its order, and durably rewriting every file it saves (temporary file, flush,
rename, flush of the folder), with no parsing, editing or compressing at
all. The files are found by walking the registers as the run does. Each
round, on fresh copies of the pristine set flushed to disk before the clock
starts, times `brondale-upgrade --batch --yes` (the whole process) and the
floor in turn; prints the medians, ours / floor (the median of the ratios
of each round), the time per saved file and the run's peak memory (from
/usr/bin/time, when it is there).

  /usr/bin/python3 bench/run_floor.py [--runs N] [--sizes 3x10,10x100] [BUILD_DIR]
"""
import argparse
import io
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import openpyxl


def walk(root):
    """(reads, saves): the run's file reads in order and the files it saves."""
    def sheet(path):
        with open(path, "rb") as f:
            return openpyxl.load_workbook(io.BytesIO(f.read()), read_only=True, data_only=True).worksheets[0]

    def text(ws, r, c):
        v = ws.cell(row=r, column=c).value
        return "" if v is None else (str(int(v)) if isinstance(v, float) and v.is_integer() else str(v))

    def number(ws, r, c):
        v = ws.cell(row=r, column=c).value
        return 0.0 if v in (None, "") else float(v)

    reads = ["comp.vts", "comp.vts"]  # the gate's and the run's
    saves = []
    comp = sheet(os.path.join(root, "comp.vts"))
    for k in range(1, int(number(comp, 4, 2)) + 1):
        row = k + 8
        if text(comp, row, 4) != "Y":
            continue
        company = text(comp, row, 3).replace("\\", "/")
        reads += [company + "param.vts", company + "budcons.vts"]
        saves.append(company + "budcons.vts")
        param = sheet(os.path.join(root, company, "param.vts"))
        for j in range(1, int(number(param, 91, 2)) + 1):
            site_row = j + 95
            if text(param, site_row, 4) != "Y":
                continue
            site = company + text(param, site_row, 3).replace("\\", "/")
            for name in ("headings.vts", "budparam.vts", "forparam.vts"):
                reads.append(site + name)
                saves.append(site + name)
            reads += ["assets.vts", site + "assets.vts"]
            saves.append(site + "assets.vts")
    reads.append("files.vts")
    saves += ["comp.vts", "files.vts"]
    return [os.path.normpath(p) for p in reads], [os.path.normpath(p) for p in saves]


def floor(root, reads, saves):
    """Reads what the run reads, then writes back each saved file durably."""
    data = {}
    for rel in reads:
        with open(os.path.join(root, rel), "rb") as f:
            data[rel] = f.read()
    for rel in saves:
        path = os.path.join(root, rel)
        folder = os.path.dirname(path)
        temp = os.path.join(folder, "." + os.path.basename(path) + ".floor")
        fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(fd, data[rel])
        os.fsync(fd)
        os.close(fd)
        os.rename(temp, path)
        dfd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        os.fsync(dfd)
        os.close(dfd)


def ours(program, root, peak_file=None):
    """Seconds of one whole run; with `peak_file`, run under /usr/bin/time,
    which writes the run's peak resident size (KiB) there. (A child forked
    from this interpreter would count the interpreter's own memory in its
    peak; /usr/bin/time is a small parent. It is left out of the timed runs.)"""
    command = [program, "--batch", "--yes", "-C", root]
    if peak_file is not None:
        command = ["/usr/bin/time", "-f", "%M", "-o", peak_file] + command
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("run_floor: the run failed: " + done.stderr.decode(errors="replace"))
    return seconds


def measure(build, companies, sites, runs, work):
    pristine = os.path.join(work, "pristine-%dx%d" % (companies, sites))
    if not os.path.isdir(pristine):
        subprocess.run([os.path.join(build, "bin", "brondale-sample-data"), "--companies", str(companies),
                        "--sites", str(sites), pristine], check=True, stdout=subprocess.DEVNULL)
    reads, saves = walk(pristine)
    copy = os.path.join(work, "copy")

    def fresh():
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(pristine, copy)
        os.sync()

    program = os.path.join(build, "bin", "brondale-upgrade")
    times = {"ours": [], "floor": []}
    peak = None
    for round_number in range(runs + 1):
        fresh()
        if round_number == 0 and os.path.exists("/usr/bin/time"):
            # The warm-up round measures the peak.
            peak_file = os.path.join(work, "peak")
            seconds = ours(program, copy, peak_file)
            with open(peak_file) as f:
                peak = int(f.read().split()[-1])
        else:
            seconds = ours(program, copy)
        fresh()
        start = time.perf_counter()
        floor(copy, reads, saves)
        floor_seconds = time.perf_counter() - start
        if round_number == 0:
            continue  # warm-up: caches, the program's first start
        times["ours"].append(seconds)
        times["floor"].append(floor_seconds)
    shutil.rmtree(copy, ignore_errors=True)
    ratios = [o / f for o, f in zip(times["ours"], times["floor"])]
    ours_median = statistics.median(times["ours"])
    print("%dx%d: %d reads, %d saves; ours %.3f s, floor %.3f s, ours / floor %.2fx (rounds %.2f-%.2f); "
          "%.2f ms per saved file; peak %s" % (
              companies, sites, len(reads), len(saves), ours_median, statistics.median(times["floor"]),
              statistics.median(ratios), min(ratios), max(ratios), 1000 * ours_median / len(saves),
              "%.1f MiB" % (peak / 1024) if peak is not None else "unknown (no /usr/bin/time)"), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--sizes", default="3x10,10x100")
    parser.add_argument("--work", help="folder for the data sets (default: a temporary one)")
    parser.add_argument("build", nargs="?", default="build")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="run-floor-")
    try:
        for size in args.sizes.split(","):
            companies, sites = (int(n) for n in size.split("x"))
            measure(args.build, companies, sites, args.runs, work)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
