"""CPU share and resident memory of blankwatch monitoring a 1920x1080 region.

Usage: monitor_load.py <blankwatch> <fixture_page> <bench_min_overlay> [seconds] [check_interval] [WxH]

On its own Xvfb (2560x1440) with openbox. The stand-in marking application shows a
1920x1080 page; blankwatch watches it with the shipped settings and CHECK_INTERVAL 1:
first a written page (the usual case: most pages in a session are written), then a
blank one, which is zeroed once and then stays. Another CHECK_INTERVAL (0 checks back
to back) or page size (a small answer box) may be given. Beside it, the resident memory of a
bare Qt translucent full-screen window, the floor any Qt overlay program starts from.
"""

import json
import os
import queue
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import bwtest as bw  # noqa: E402

PAGE = [100, 100, 1920, 1080]
BUTTON = (2300, 1300, 80, 40)
ZERO_POINT = (BUTTON[0] + BUTTON[2] // 2, BUTTON[1] + BUTTON[3] // 2)
TICKS = os.sysconf("SC_CLK_TCK")


def process_ticks(pid):
    """CPU ticks (user + system) of every thread of the process so far."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except FileNotFoundError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total


def memory_kib(pid, key="VmRSS"):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def memory_parts(pid):
    """Where the resident memory lies: the heap and stacks, mapped files (code), shared memory (the capture's)."""
    return " / ".join(f"{key[3:].lower()} {memory_kib(pid, key) / 1024:.1f}" for key in ("RssAnon", "RssFile", "RssShmem"))


def largest_parts(pid, count=8):
    """The mappings that hold the most resident memory, summed by what they map (a file, the heap, anonymous)."""
    sizes = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                name = os.path.basename(fields[5]) if len(fields) > 5 else "[anonymous]"
            elif fields[0] == "Rss:":
                sizes[name] = sizes.get(name, 0) + int(fields[1])
    largest = sorted(sizes.items(), key=lambda item: -item[1])[:count]
    return ", ".join(f"{name} {kib / 1024:.1f}" for name, kib in largest)


def cpu_share(pid, seconds):
    before, t0 = process_ticks(pid), time.monotonic()
    time.sleep(seconds)
    after, t1 = process_ticks(pid), time.monotonic()
    return 100.0 * (after - before) / TICKS / (t1 - t0)


class Page:
    """The stand-in marking application, driven line by line."""

    def __init__(self, exe):
        self.process = subprocess.Popen([exe, *map(str, PAGE), *map(str, BUTTON)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.clicks = 0
        threading.Thread(target=self._pump, daemon=True).start()
        self.expect("ready")

    def _pump(self):
        for line in self.process.stdout:
            if line.startswith("click "):
                self.clicks += 1
            else:
                self.lines.put(line.strip())

    def expect(self, line):
        got = self.lines.get(timeout=10)
        if got != line:
            raise RuntimeError(f"fixture said {got!r}, expected {line!r}")

    def show(self, page):
        self.process.stdin.write(page + "\n")
        self.process.stdin.flush()
        self.expect("page " + page)

    def stop(self):
        self.process.kill()
        self.process.wait()


def bare_window_rss(exe):
    """Resident memory of the bare translucent window once it is on the screen."""
    process = subprocess.Popen([exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        bw.wait_for_window(bw.REGION_TITLE)
        time.sleep(1.0)  # let it finish painting before reading its memory
        return memory_kib(process.pid)
    finally:
        process.kill()
        process.wait()


def main():
    exe, fixture_exe, bare_exe = (os.path.abspath(a) for a in sys.argv[1:4])
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
    interval = float(sys.argv[5]) if len(sys.argv) > 5 else 1.0
    if len(sys.argv) > 6:
        PAGE[2], PAGE[3] = (int(n) for n in sys.argv[6].split("x"))
    with open(os.path.join(HERE, "..", "config.example.json"), encoding="utf-8") as f:
        settings = json.load(f)
    settings.update({"CHECK_INTERVAL": interval, "ZERO_SCORE_POSITION": list(ZERO_POINT)})
    display = bw.PrivateDisplay(screens=("2560x1440x24",))
    page = program = None
    try:
        bare_rss = bare_window_rss(bare_exe)
        page = Page(fixture_exe)
        page.show("written")
        program = bw.Program(exe, settings=settings)
        pid = program.process.pid
        bw.frame_region(program, PAGE[0], PAGE[1], PAGE[0] + PAGE[2], PAGE[1] + PAGE[3])
        window = bw.wait_for_window(bw.CONTROL_TITLE)
        bw.xdotool("windowmove", "--sync", window, 2100, 100, check_rc=False)
        rows = bw.wait_until(lambda: bw.locate_buttons(window), 10)
        if not rows:
            raise SystemExit("找不到控制窗口的按钮")
        x, y, width, _ = bw.window_geometry(window)

        idle = cpu_share(pid, 10.0)
        idle_rss = memory_kib(pid)
        idle_parts = memory_parts(pid)
        bw.click(x + width // 2, y + rows[0])  # 开始监控
        time.sleep(2.0)
        written = cpu_share(pid, seconds)
        written_rss = memory_kib(pid)
        written_parts = memory_parts(pid)
        page.show("blank")
        if not bw.wait_until(lambda: page.clicks >= 1, 10):
            raise SystemExit("空白卷没有被点击。stderr: %s" % program.lines("stderr"))
        blank = cpu_share(pid, 10.0)
        rss = memory_kib(pid)
        rss_parts = memory_parts(pid)
        peak = memory_kib(pid, "VmHWM")
        parts_after_zero = largest_parts(pid)
        errors = program.lines("stderr")

        print(f"blankwatch monitoring {PAGE[2]}x{PAGE[3]} with the shipped settings, CHECK_INTERVAL {interval:g}, "
              f"{os.cpu_count()} cores:")
        print(f"  CPU before Start (window idle):        {idle:6.2f} % of one core")
        print(f"  CPU, a written page, over {seconds:.0f} s:        {written:6.2f} %")
        print(f"  CPU, a blank page after its one zero:  {blank:6.2f} %")
        print(f"  resident memory before Start:          {idle_rss / 1024:6.1f} MiB")
        print(f"  resident memory after {seconds:.0f} s of watching: {written_rss / 1024:6.1f} MiB "
              f"(at the end {rss / 1024:.1f} MiB, peak {peak / 1024:.1f} MiB)")
        print(f"  resident memory after the blank page's zero: {rss / 1024:6.1f} MiB")
        print(f"  bare Qt translucent window:            {bare_rss / 1024:6.1f} MiB "
              f"(goal after the zero: at most {bare_rss / 1024 + 20:.1f} MiB: "
              f"{'met' if rss <= bare_rss + 20 * 1024 else 'MISSED'})")
        print(f"  after the zero, over the bare window:  {(rss - bare_rss) / 1024:6.1f} MiB "
              f"(ratio {rss / bare_rss:.2f})")
        print(f"  MiB anon / file / shmem: before Start {idle_parts}; watching {written_parts}; "
              f"after the zero {rss_parts}")
        print(f"  largest parts after the zero, MiB: {parts_after_zero}")
        print(f"  zero clicks received:                  {page.clicks} (expected 1)")
        if errors or program.process.poll() is not None:
            print("  the worker reported: " + " / ".join(errors))
            return 1
        return 0
    finally:
        if program is not None:
            program.cleanup()
        if page is not None:
            page.stop()
        display.close()


if __name__ == "__main__":
    sys.exit(main())
