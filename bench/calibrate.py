"""blankwatch-calibrate against a Python script applying the same rule to the same files.

Usage: calibrate.py <blankwatch-calibrate> <make_page_set> [repeats] [pages] [seed]
(bench/calibrate builds both and runs this.)

Writes a seeded page set (640x400 pages), takes its first `pages` PNG pages (default
100) and the same pixels stored as 24-bit BMP, and times each command as a whole
process, alternating, `repeats` times (default 7) after a warm-up: on every page of a
format, and on its first page alone. The cost per page is the median run on every page
less the median run on one page, over the pages less one; so neither program's own
start (Python's import of cv2, Qt's set-up) counts. Prints the costs and the ratio
script / blankwatch-calibrate (goal: at least 2 on PNG and on BMP, wall).
"""

import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
THRESHOLD = "0.95"


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_once(command):
    """Wall and CPU seconds of one whole run."""
    cpu, start = children_cpu(), time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return wall, children_cpu() - cpu


def timed(commands, repeats):
    """Median wall and CPU of each command, run in turn so that drift hits all alike."""
    times = {name: [] for name in commands}
    for i in range(repeats + 1):
        for name, command in commands.items():
            took = run_once(command)
            if i > 0:
                times[name].append(took)
    return {name: (statistics.median(t[0] for t in runs), statistics.median(t[1] for t in runs))
            for name, runs in times.items()}


def page_files(make_page_set, folder, count, seed):
    subprocess.run([make_page_set, folder, "--count", str(count), "--seed", str(seed)], check=True,
                   stdout=subprocess.DEVNULL)
    pngs = sorted(os.path.join(folder, kind, name) for kind in ("blank", "marked")
                  for name in os.listdir(os.path.join(folder, kind)) if name.endswith(".png"))
    return pngs


def as_bmp(pngs, folder):
    script = ("import cv2, sys\n"
              "for i, path in enumerate(sys.argv[2:]):\n"
              "    cv2.imwrite(f'{sys.argv[1]}/page-{i:04d}.bmp', cv2.imread(path, cv2.IMREAD_COLOR))\n")
    subprocess.run([PYTHON, "-c", script, folder, *pngs], check=True)
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    calibrate, make_page_set = (os.path.abspath(a) for a in sys.argv[1:3])
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    pages = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    seed = sys.argv[5] if len(sys.argv) > 5 else "4242"
    if subprocess.run([PYTHON, "-c", "import cv2"], capture_output=True).returncode != 0:
        raise SystemExit("Python 的 cv2 未安装（python3-opencv）")
    folder = tempfile.mkdtemp(prefix="blankwatch-calibrate-bench-")
    try:
        pngs = page_files(make_page_set, os.path.join(folder, "set"), (pages + 5) // 6, seed)[:pages]
        if len(pngs) < pages:
            raise SystemExit(f"the page set gave {len(pngs)} PNG pages, not {pages}")
        os.mkdir(os.path.join(folder, "bmp"))
        bmps = as_bmp(pngs, os.path.join(folder, "bmp"))
        script = [PYTHON, os.path.join(HERE, "calibrate_script.py"), THRESHOLD]
        ours = [calibrate, "--threshold", THRESHOLD]
        print(f"blankwatch-calibrate and a Python script (cv2 {cv2_version()}), {pages} pages of 640x400, "
              f"{os.cpu_count()} cores, medians of {repeats} runs (ms):")
        print(f"  {'':<5}{'per page, wall':>30}{'per page, CPU':>28}{'whole run, wall':>30}")
        print(f"  {'':<5}{'calibrate':>11}{'script':>9}{'ratio':>8}{'calibrate':>11}{'script':>9}{'ratio':>8}"
              f"{'calibrate':>11}{'script':>9}{'ratio':>8}")
        worst = None
        for label, files in (("PNG", pngs), ("BMP", bmps)):
            t = timed({"ours": ours + files, "script": script + files,
                       "ours1": ours + files[:1], "script1": script + files[:1]}, repeats)
            per = {name: [(t[name][k] - t[name + "1"][k]) * 1000.0 / (len(files) - 1) for k in (0, 1)]
                   for name in ("ours", "script")}
            wall_ratio = per["script"][0] / per["ours"][0]
            worst = wall_ratio if worst is None else min(worst, wall_ratio)
            print(f"  {label:<5}{per['ours'][0]:>11.2f}{per['script'][0]:>9.2f}{wall_ratio:>8.2f}"
                  f"{per['ours'][1]:>11.2f}{per['script'][1]:>9.2f}{per['script'][1] / per['ours'][1]:>8.2f}"
                  f"{t['ours'][0] * 1000:>11.1f}{t['script'][0] * 1000:>9.1f}{t['script'][0] / t['ours'][0]:>8.2f}",
                  flush=True)
        print(f"ratio: script / blankwatch-calibrate. Goal: at least 2 per page, wall, on PNG and BMP: "
              f"{'met' if worst >= 2.0 else 'MISSED'} (lowest {worst:.2f})")
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def cv2_version():
    done = subprocess.run([PYTHON, "-c", "import cv2; print(cv2.__version__)"], capture_output=True, text=True)
    return done.stdout.strip()


if __name__ == "__main__":
    sys.exit(main())
