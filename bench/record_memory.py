"""Resident memory of blankwatch with a record of 1000 zeros of a 1920x1080 region.

Usage: record_memory.py <blankwatch> <fixture_page> <bench_min_overlay> [zeros] [check_interval]

On its own Xvfb (2560x1440) with openbox. The stand-in marking application runs a
session of `zeros` blank pages (default 1000), each in a tint other than the one
before, and serves the next one as soon as the zero lands, as web marking systems do.
blankwatch watches the 1920x1080 page with the shipped settings (CHECK_INTERVAL 0
unless given) and zeroes them one by one. After the last zero, its resident memory is
read beside that of a bare Qt translucent full-screen window (goal: at most 25 MiB
more).
"""

import json
import os
import queue
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import bwtest as bw  # noqa: E402
from monitor_load import BUTTON, PAGE, ZERO_POINT, bare_window_rss, largest_parts, memory_kib, memory_parts  # noqa: E402

GOAL_MIB = 25


class Session:
    """The stand-in marking application running one session of blank pages."""

    def __init__(self, exe):
        self.process = subprocess.Popen([exe, *map(str, PAGE), *map(str, BUTTON)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.clicks = 0
        self.done = threading.Event()
        threading.Thread(target=self._pump, daemon=True).start()
        self.send("written")
        self.wait_line("page written")

    def _pump(self):
        for line in self.process.stdout:
            if line.startswith("click "):
                self.clicks += 1
            elif line.strip() == "session done":
                self.done.set()
            else:
                self.lines.put(line.strip())

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def wait_line(self, wanted, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            got = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            if got == wanted:
                return

    def stop(self):
        self.process.kill()
        self.process.wait()


def main():
    exe, fixture_exe, bare_exe = (os.path.abspath(a) for a in sys.argv[1:4])
    zeros = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    interval = float(sys.argv[5]) if len(sys.argv) > 5 else 0.0
    with open(os.path.join(HERE, "..", "config.example.json"), encoding="utf-8") as f:
        settings = json.load(f)
    # A page settles at once: the record, not the pace, is what is measured.
    settings.update({"CHECK_INTERVAL": interval, "SETTLE_TIME": 0, "ZERO_SCORE_POSITION": list(ZERO_POINT)})
    display = bw.PrivateDisplay(screens=("2560x1440x24",))
    session = program = None
    try:
        bare_rss = bare_window_rss(bare_exe)
        session = Session(fixture_exe)
        program = bw.Program(exe, settings=settings)
        pid = program.process.pid
        bw.frame_region(program, PAGE[0], PAGE[1], PAGE[0] + PAGE[2], PAGE[1] + PAGE[3])
        window = bw.wait_for_window(bw.CONTROL_TITLE)
        bw.xdotool("windowmove", "--sync", window, 2100, 100, check_rc=False)
        rows = bw.wait_until(lambda: bw.locate_buttons(window), 10)
        if not rows:
            raise SystemExit("找不到控制窗口的按钮")
        x, y, width, _ = bw.window_geometry(window)
        bw.click(x + width // 2, y + rows[0])  # 开始监控
        time.sleep(2.0)  # the written page watched a while, as before a session
        start_rss = memory_kib(pid)
        started = time.monotonic()
        session.send("session plain " + " ".join("b" * zeros))
        # Each page waits 6 s for its zero before the session moves on without one.
        if not session.done.wait(timeout=zeros * 6.5 + 30):
            raise SystemExit(f"会话没有结束：{session.clicks} 次点击")
        took = time.monotonic() - started
        # The last zero is counted once its click has landed: wait until the
        # count has stood still for a second.
        last = -1
        while last != session.clicks:
            last = session.clicks
            time.sleep(1.0)
        rss = memory_kib(pid)
        parts = memory_parts(pid)
        peak = memory_kib(pid, "VmHWM")
        errors = program.lines("stderr")
        over = (rss - bare_rss) / 1024
        print(f"blankwatch with a record of {session.clicks} zeros of a {PAGE[2]}x{PAGE[3]} region "
              f"({zeros} blank pages served, {took:.0f} s, CHECK_INTERVAL {interval:g}):")
        print(f"  resident memory after Start, before the session: {start_rss / 1024:6.1f} MiB")
        print(f"  resident memory after the last zero:             {rss / 1024:6.1f} MiB (peak {peak / 1024:.1f} MiB)")
        print(f"  bare Qt translucent window:                      {bare_rss / 1024:6.1f} MiB")
        print(f"  over the bare window: {over:.1f} MiB (goal: at most {GOAL_MIB}: "
              f"{'met' if over <= GOAL_MIB else 'MISSED'})")
        print(f"  MiB anon / file / shmem after the last zero: {parts}")
        print(f"  largest parts, MiB: {largest_parts(pid)}")
        if errors or program.process.poll() is not None:
            print("  the worker reported: " + " / ".join(errors))
            return 1
        if session.clicks != zeros:
            print(f"  {zeros - session.clicks} blank pages were not zeroed")
            return 1
        return 0
    finally:
        if program is not None:
            program.cleanup()
        if session is not None:
            session.stop()
        display.close()


if __name__ == "__main__":
    sys.exit(main())
