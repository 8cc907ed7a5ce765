"""The watch end to end: blank pages are counted, sounded and clicked; written pages never."""

import array
import collections
import os
import queue
import subprocess
import sys
import threading
import time
import wave

from bwtest import (CONTROL_TITLE, Program, check, click, close_window, exe_from_args, finish, frame_region,
                    locate_buttons, wait_for_window, wait_until, window_geometry, xdotool)

PAGE = (100, 100, 400, 300)
BUTTON = (700, 600, 80, 40)
ZERO_POINT = (BUTTON[0] + BUTTON[2] // 2, BUTTON[1] + BUTTON[3] // 2)

# One click the fixture logged: where, on which page of a session (0 outside one), of what kind, at what stage
# (placeholder, reveal, shown, zeroed, idle), and when the test read it.
Click = collections.namedtuple("Click", "x y page kind stage time")


class Fixture:
    """The stand-in marking application: its page, its "0分" button and every click it logged."""

    def __init__(self, exe, page=PAGE, button=BUTTON, managed=False, env=None):
        args = [exe, *map(str, page), *map(str, button)] + (["managed"] if managed else [])
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
        self.lines = queue.Queue()
        self.clicks = []
        self.click_records = []
        self.events = []
        threading.Thread(target=self._pump, daemon=True).start()
        # Said once both windows are painted on the screen.
        self.expect("ready")

    def _pump(self):
        for line in self.process.stdout:
            line = line.strip()
            now = time.monotonic()
            if line.startswith("click "):
                words = line.split()
                self.clicks.append((int(words[1]), int(words[2])))
                if len(words) >= 7:
                    # click X Y page I KIND STAGE
                    self.click_records.append(Click(int(words[1]), int(words[2]), int(words[4]), words[5], words[6],
                                                    now))
            elif line.startswith("show ") or line == "session done":
                self.events.append((line, now))
            else:
                self.lines.put(line)

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def expect(self, line, timeout=10):
        got = self.lines.get(timeout=timeout)
        if got != line:
            raise RuntimeError(f"fixture said {got!r}, expected {line!r}")

    def show(self, page):
        """Shows a page; returns once it is on the screen."""
        self.send(page)
        self.expect("page " + page)

    def wait_event_count(self, line, count, timeout):
        """Waits until the fixture has said the line `count` times in all."""
        return wait_until(lambda: sum(1 for said, _ in self.events if said == line) >= count, timeout)

    def stop(self):
        if self.process.poll() is None:
            self.send("quit")
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()


def tones_in(path):
    """(frequency estimate in Hz, length in ms) of the sound the file sink recorded."""
    with wave.open(path, "rb") as recording:
        rate = recording.getframerate()
        channels = recording.getnchannels()
        width = recording.getsampwidth()
        frames = recording.readframes(recording.getnframes())
    if width != 2:
        raise RuntimeError(f"unexpected sample width {width}")
    samples = array.array("h", frames)[::channels]
    if sys.byteorder == "big":
        samples.byteswap()
    crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
    seconds = len(samples) / rate
    return crossings / 2 / seconds if seconds else 0.0, seconds * 1000.0


def wait_clicks(fixture, count, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and len(fixture.clicks) < count:
        time.sleep(0.05)
    return len(fixture.clicks) >= count


def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2])
    settings = {"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 0.5, "ZERO_SCORE_POSITION": list(ZERO_POINT)}
    program = Program(exe, settings=settings)
    tone_file = os.path.join(program.folder, "tone.wav")
    try:
        # Sound goes into a file instead of a device, so the tone can be measured.
        with open(os.path.join(program.folder, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "wav" }\n' % tone_file)
        frame_region(program, PAGE[0] + 10, PAGE[1] + 10, PAGE[0] + PAGE[2] - 10, PAGE[1] + PAGE[3] - 10)
        window = wait_for_window(CONTROL_TITLE)
        xdotool("windowmove", "--sync", window, 850, 40, check_rc=False)
        time.sleep(0.5)
        rows = locate_buttons(window)
        x, y, width, _ = window_geometry(window)
        start_at = (x + width // 2, y + rows[0])
        stop_at = (x + width // 2, y + rows[1])

        # A blank page is clicked within about two seconds, at the zero-score point.
        click(*start_at)
        started = time.monotonic()
        check(wait_clicks(fixture, 1, 4), "a blank page is clicked")
        check(time.monotonic() - started < 2.5, f"first click after {time.monotonic() - started:.2f} s")
        check(fixture.clicks[:1] == [ZERO_POINT], f"clicked at the zero-score point: {fixture.clicks[:1]}")
        check(wait_clicks(fixture, 2, 4), "the page staying blank is clicked again at the next check")

        # A written page is never clicked.
        fixture.show("written")
        time.sleep(1.5)  # let a check that began on the blank page finish
        before = len(fixture.clicks)
        time.sleep(3)
        check(len(fixture.clicks) == before, f"no click on a written page: {len(fixture.clicks) - before}")

        # Each blank page leaves a 2000 Hz, 500 ms tone.
        frequency, length = tones_in(tone_file)
        check(abs(frequency - 2000) < 20, f"tone frequency {frequency:.1f} Hz")
        check(abs(length - 500) < 30, f"tone length {length:.1f} ms")

        # After Stop, nothing more is clicked.
        click(*stop_at)
        time.sleep(0.5)
        fixture.show("blank")
        before = len(fixture.clicks)
        time.sleep(2.5)
        check(len(fixture.clicks) == before, f"no click after Stop: {len(fixture.clicks) - before}")

        # Closing the window while monitoring ends the process at once with status 0.
        click(*start_at)
        check(wait_clicks(fixture, before + 1, 4), "monitoring resumes after a second Start")
        close_window(window)
        closed = time.monotonic()
        status = program.wait_exit(10)
        check(status == 0, f"closing while monitoring exits with 0: {status}")
        check(time.monotonic() - closed < 3, f"exit took {time.monotonic() - closed:.2f} s")
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")
    finally:
        program.cleanup()
        fixture.stop()
    finish()


if __name__ == "__main__":
    main()
