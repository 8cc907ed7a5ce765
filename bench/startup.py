"""Start-up time to the first overlay on screen: blankwatch beside a bare Qt window.

Usage: startup.py <blankwatch executable> <bench_min_overlay executable> [runs]
(bench/startup builds both and runs this.)

On a private Xvfb (1280x1024) with openbox, once without and once with a compositor,
each program is started `runs` times (default 11), alternating, after one warm-up run
each. A run lasts from just before the process is created until the X server reports
the first window mapped (a MapNotify seen on the root window, which a client selected
before the start), so both programs are timed the same way. Prints the medians and
the ratio blankwatch / bare window (goal: at most 1.5).
"""

import ctypes
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import bwtest as bw  # noqa: E402

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
TIMEOUT = 10.0


class MapWatch:
    """A connection of its own that sees every window mapped on the root."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("can't open " + os.environ.get("DISPLAY", "(no DISPLAY)"))
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display), SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XSync(self.display, 0)
        self.fd = self.x.XConnectionNumber(self.display)
        self.event = ctypes.create_string_buffer(192)  # sizeof(XEvent)

    def drain(self):
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, self.event)

    def wait_for_map(self, deadline):
        """The monotonic time at which the next MapNotify arrived, or None."""
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, self.event)
                if ctypes.c_int.from_buffer(self.event).value == MAP_NOTIFY:
                    return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self.fd], [], [], left)

    def close(self):
        self.x.XCloseDisplay(self.display)


def time_one(watch, command, folder, env):
    watch.drain()
    started = time.monotonic()
    process = subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    mapped = watch.wait_for_map(started + TIMEOUT)
    process.terminate()
    try:
        _, errors = process.communicate(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        _, errors = process.communicate()
    if mapped is None:
        raise RuntimeError(f"{command[0]} mapped no window within {TIMEOUT} s: {errors.decode(errors='replace')}")
    # Wait until the window is gone, so the next run starts on a quiet server.
    watch.drain()
    return (mapped - started) * 1000.0


def measure(blankwatch, bare, runs, folder, env):
    watch = MapWatch()
    try:
        times = {"blankwatch": [], "bare": []}
        for i in range(runs + 1):
            for name, exe in (("blankwatch", blankwatch), ("bare", bare)):
                took = time_one(watch, [exe], folder, env)
                if i > 0:  # the first run of each warms the caches
                    times[name].append(took)
        return times
    finally:
        watch.close()


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    blankwatch = os.path.abspath(sys.argv[1])
    bare = os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 11
    folder = tempfile.mkdtemp(prefix="blankwatch-startup-")
    try:
        with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
            f.write('{"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 1}')
        with open(os.path.join(folder, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\n")
        runtime = os.path.join(folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=runtime)
        print(f"start-up to the first window mapped, medians of {runs} runs (ms):")
        print(f"  {'desktop':<22}{'blankwatch':>11}{'bare window':>13}{'ratio':>8}")
        for label, compositor in (("openbox", False), ("openbox + xcompmgr", True)):
            display = bw.PrivateDisplay(compositor=compositor)
            try:
                env["DISPLAY"] = display.name
                times = measure(blankwatch, bare, runs, folder, env)
            finally:
                display.close()
            ours = statistics.median(times["blankwatch"])
            floor = statistics.median(times["bare"])
            print(f"  {label:<22}{ours:>11.1f}{floor:>13.1f}{ours / floor:>8.2f}"
                  f"  {'met' if ours <= 1.5 * floor else 'MISSED'}", flush=True)
        print("goal: blankwatch at most 1.5 x the bare window")
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
