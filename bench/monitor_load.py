"""CPU share and resident memory of blankwatch monitoring a 1920x1080 region.

Usage: monitor_load.py <blankwatch executable>
Runs on its own Xvfb (2560x1440, on a display number Xvfb picks) with openbox; the root
window is plain white, so every check finds a blank page and also clicks.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import bwtest as bw  # noqa: E402

REGION = (100, 100, 2020, 1180)  # press and release corners: 1920 x 1080
ZERO_POINT = (2400, 1350)        # on the bare root, outside region and window
SECONDS = 10.0
TICKS = os.sysconf("SC_CLK_TCK")


def thread_ticks(pid):
    """CPU ticks (user + system) of every thread of the process, by thread id."""
    ticks = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except FileNotFoundError:
            continue
        # After the command: state is field 3, utime 14 and stime 15 (1-based).
        ticks[int(tid)] = int(fields[11]) + int(fields[12])
    return ticks


def memory_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def measure(pid, seconds, old_threads=()):
    """CPU shares of one core over the interval: the whole process, and the
    threads that already existed before Start (UI and toolkit threads)."""
    before, t0 = thread_ticks(pid), time.monotonic()
    time.sleep(seconds)
    after, t1 = thread_ticks(pid), time.monotonic()
    elapsed = t1 - t0
    total = sum(after.values()) - sum(before.values())
    old = sum(after.get(t, 0) - before.get(t, 0) for t in old_threads)
    return 100.0 * total / TICKS / elapsed, 100.0 * old / TICKS / elapsed


def pointer():
    out = bw.xdotool("getmouselocation", "--shell")
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def main():
    exe = os.path.abspath(sys.argv[1])
    display = bw.PrivateDisplay(screens=("2560x1440x24",))
    program = None
    try:
        subprocess.run(["xsetroot", "-solid", "white"], check=True)
        settings = {"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 1, "ZERO_SCORE_POSITION": list(ZERO_POINT)}
        program = bw.Program(exe, settings=settings)
        pid = program.process.pid
        bw.frame_region(program, *REGION)
        window = bw.wait_for_window(bw.CONTROL_TITLE)
        bw.xdotool("windowmove", "--sync", window, 2100, 100, check_rc=False)
        time.sleep(0.8)
        rows = bw.locate_buttons(window)
        if not rows:
            raise SystemExit("找不到控制窗口的按钮")
        x, y, width, _ = bw.window_geometry(window)

        idle_share, _ = measure(pid, SECONDS)
        idle_rss = memory_kib(pid, "VmRSS")
        # Threads born after Start do the checks: the worker and OpenCV's pool.
        old_threads = set(thread_ticks(pid))

        bw.click(x + width // 2, y + rows[0])  # 开始监控
        if not bw.wait_until(lambda: pointer() == ZERO_POINT, 5.0):
            raise SystemExit("监控没有开始：指针没有移到 0 分位置。stderr: %s" % program.lines("stderr"))
        time.sleep(2.0)
        share, between_share = measure(pid, SECONDS, old_threads)
        rss = memory_kib(pid, "VmRSS")
        peak = memory_kib(pid, "VmHWM")
        errors = program.lines("stderr")
        alive = program.process.poll() is None

        print(f"blankwatch monitoring {REGION[2] - REGION[0]}x{REGION[3] - REGION[1]}, CHECK_INTERVAL 1, "
              f"a blank page at every check, over {SECONDS:.0f} s:")
        print(f"  CPU, whole process:            {share:6.2f} % of one core")
        print(f"  CPU, all but the check threads: {between_share:5.2f} % (between checks; goal < 0.5 %)")
        print(f"  CPU, checks (worker + OpenCV): {share - between_share:6.2f} %")
        print(f"  CPU, window idle before Start: {idle_share:6.2f} %")
        print(f"  resident memory:               {rss / 1024:6.1f} MiB (peak {peak / 1024:.1f} MiB, "
              f"{idle_rss / 1024:.1f} MiB before Start)")
        if errors or not alive:
            print("  the worker reported: " + " / ".join(errors) + ("" if alive else " (program ended)"))
            return 1
        return 0
    finally:
        if program is not None:
            program.cleanup()
        display.close()


if __name__ == "__main__":
    sys.exit(main())
