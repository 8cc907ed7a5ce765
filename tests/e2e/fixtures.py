"""What the end-to-end scripts share beyond bwtest: the stand-in marking application and where it shows its page
and its "0分" button, a watch framed on that page, the settings the scripts start the program with, and how a
marking session's clicks are judged."""

import collections
import json
import os
import queue
import subprocess
import threading
import time

from bwtest import (CONTROL_TITLE, Program, button_states, check, click, frame_region, locate_secondary_buttons,
                    place_control_window, status_text_pixels, wait_for_window, wait_until, wait_window_gone,
                    window_image, xdotool)


# The stand-in marking application.
PAGE = (100, 100, 400, 300)
BUTTON = (700, 600, 80, 40)
ZERO_POINT = (BUTTON[0] + BUTTON[2] // 2, BUTTON[1] + BUTTON[3] // 2)

# One click the fixture logged: where, on which page of a session (0 outside one), of what kind, at what stage
# (placeholder, reveal, shown, zeroed, idle), and when the test read it.
Click = collections.namedtuple("Click", "x y page kind stage time")


class Fixture:
    """The stand-in marking application: its page, its "0分" button and every click it logged."""

    def __init__(self, exe, page=PAGE, button=BUTTON, managed=False, env=None, inside=False):
        # inside: the button is part of the page's own window (a window that fills the screen holds its controls).
        args = [exe, *map(str, page), *map(str, button)] + (["managed"] if managed else []) + (
            ["inside"] if inside else [])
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
            elif line.startswith(("show ", "load ")) or line in ("session done", "press"):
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


def wait_clicks(fixture, count, timeout):
    return wait_until(lambda: len(fixture.clicks) >= count, timeout)


# A watch framed on the stand-in's page.
REGION = (PAGE[0] + 10, PAGE[1] + 10, PAGE[0] + PAGE[2] - 10, PAGE[1] + PAGE[3] - 10)
WATCHING = [False, True, True, True]
STOPPED = [True, False, True, True]

# A status line of a few Chinese characters changes far more pixels than this.
TEXT_PIXELS = 40

# Where the user leaves the pointer: over no window.
USER_POINTER = (640, 900)


def settings(**changes):
    values = {"BLANK_THRESHOLD": 0.99995, "CHECK_INTERVAL": 0.25, "ZERO_SCORE_POSITION": list(ZERO_POINT)}
    values.update(changes)
    return {k: v for k, v in values.items() if v is not None}


class Watch:
    """One run of the program, framed on the fixture's page, its control window out of the page's way."""

    def __init__(self, exe, values, **kwargs):
        self.program = Program(exe, settings=values, **kwargs)
        try:
            frame_region(self.program, *REGION)
            self.window = wait_for_window(CONTROL_TITLE)
            self.buttons = place_control_window(self.window)
            # The window while all is well, to tell a status line from what was there.
            self.calm = window_image(self.window)
        except Exception:
            print("   program output:", self.program.lines(), self.program.lines("stderr"), flush=True)
            self.program.cleanup()
            raise

    def start_on(self, fixture, page):
        """Starts the watch on a written page, then shows `page` as a page of its own, the user's pointer
        away from every window."""
        fixture.show("written")
        click(*self.buttons[0])
        check(wait_until(lambda: button_states(self.window) == WATCHING, 5), "Start puts the window in its running state")
        xdotool("mousemove", "--sync", *USER_POINTER)
        fixture.show(page)

    def status_shown(self, timeout=5):
        return wait_until(lambda: status_text_pixels(self.window, self.calm) > TEXT_PIXELS, timeout)

    def stderr_line(self, words, timeout=10):
        return self.program.wait_for_line(lambda line: all(w in line for w in words), stream="stderr",
                                          timeout=timeout)

    def close(self):
        self.program.cleanup()


def dismiss(box):
    """Presses Return on a message box. Sent to the focus rather than to the window: the box is gone before the
    key's release, which would then never reach the server and leave Return held down."""
    xdotool("windowactivate", "--sync", box, check_rc=False)
    xdotool("key", "Return")
    return wait_window_gone(box, 5)


# Marking sessions: the pages served and how their clicks are judged.
# w: a written answer, s: a single short stroke, b: blank. Blank pages come alone and in pairs, after
# written pages and after sparse ones.
PAGES = "w b b s w b s b w b b w".split()

# The settings the program ships with, checking four times a second.
with open(os.path.join(os.path.dirname(__file__), "..", "..", "config.example.json"), encoding="utf-8") as f:
    SETTINGS = dict(json.load(f), CHECK_INTERVAL=0.25, ZERO_SCORE_POSITION=list(ZERO_POINT))


def session_faults(mode, clicks, pages=PAGES):
    """What went wrong in one session of `pages`, judged from the clicks the fixture logged."""
    faults = []
    blank = [i + 1 for i, kind in enumerate(pages) if kind == "b"]
    for c in clicks:
        if c.kind != "blank":
            faults.append(f"a zero on page {c.page} ({c.kind}, {c.stage})")
        elif c.stage in ("placeholder", "reveal", "idle"):
            faults.append(f"a click on page {c.page} while it was at the {c.stage} stage")
    for page in blank:
        zeros = [c for c in clicks if c.page == page and c.kind == "blank" and c.stage == "shown"]
        extra = [c for c in clicks if c.page == page and c.kind == "blank" and c.stage == "zeroed"]
        if len(zeros) != 1:
            faults.append(f"blank page {page} got {len(zeros)} zeros")
        if extra:
            faults.append(f"blank page {page} was clicked {len(extra)} more times after its zero")
    return faults


# The control window's sample buttons.
def sample_buttons(window):
    """("设为空白样本" centre, "清除样本" centre, whether "清除样本" is enabled), once painted: the first two rows
    of small buttons are 设为空白样本 | 添加空白样本 and 清除样本 | 保存为题目…."""
    pairs = wait_until(lambda: (lambda p: p if len(p) >= 2 else None)(locate_secondary_buttons(window)), 10)
    if not pairs:
        raise RuntimeError("the control window shows no secondary buttons")
    clear_at, _, clear_enabled, _ = pairs[1]
    return pairs[0][0], clear_at, clear_enabled


# A settings file whose bytes a pick must keep, and what it reads after one.
SETTINGS_TEXT = """{
    "说明": "阅卷用 \\"草稿\\" / 备份",
    "BLANK_THRESHOLD": 0.950,
    "CHECK_INTERVAL": 0.5,
    "extra": {"list": [1, 2.5, [], 1e-5], "empty": {}, "big": 123456789012345678901234567890}
}
"""


def expected_text(point):
    return ("{\n"
            '    "说明": "阅卷用 \\"草稿\\" / 备份",\n'
            '    "BLANK_THRESHOLD": 0.95,\n'
            '    "CHECK_INTERVAL": 0.5,\n'
            '    "extra": {\n'
            '        "list": [\n'
            "            1,\n"
            "            2.5,\n"
            "            [],\n"
            "            1e-05\n"
            "        ],\n"
            '        "empty": {},\n'
            '        "big": 123456789012345678901234567890\n'
            "    },\n"
            '    "ZERO_SCORE_POSITION": [\n'
            f"        {point[0]},\n"
            f"        {point[1]}\n"
            "    ]\n"
            "}").encode("utf-8")
