"""The Windows build end to end under Wine: the zip's blankwatch.exe frames a region, opens its control window,
picks and saves the zero-score point, zeroes a blank page shown by a Windows stand-in and leaves a written one
alone, stops on a broken config.json, and its blankwatch-calibrate.exe judges a page set as the Linux build does.

    test_windows.py PACKAGE_FOLDER WIN_FIXTURE_EXE LINUX_CALIBRATE MAKE_PAGE_SET

Runs on the display, Wine prefix, window manager and compositor that scripts/test-windows-program sets up."""

import os
import queue
import shutil
import stat
import subprocess
import sys
import tempfile
import threading

from bwtest import (CONTROL_TITLE, ERROR_TITLE, REGION_TITLE, Program, answer_close_question, check, click, drag,
                    finish, pixel, place_control_window, screenshot, user_pause, wait_for_window, wait_until,
                    windows_named, xdotool)
from test_picker import SETTINGS_TEXT, expected_text

PAGE = (100, 100, 400, 300)
BUTTON = (700, 600, 80, 40)
ZERO_POINT = (BUTTON[0] + BUTTON[2] // 2, BUTTON[1] + BUTTON[3] // 2)
# Where no window of the test lies: the overlays' tint shows here.
OPEN_SCREEN = (40, 900)


def wine_launcher(exe, folder):
    """A command that starts the Windows program under Wine, for helpers that take one executable."""
    path = os.path.join(folder, os.path.splitext(os.path.basename(exe))[0] + "-wine")
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec wine "%s" "$@"\n' % exe)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class WinFixture:
    """The Windows stand-in for a marking application: its page, its "0分" button and the clicks it logged."""

    def __init__(self, exe):
        args = ["wine", exe, *map(str, PAGE), *map(str, BUTTON)]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.clicks = []
        threading.Thread(target=self._pump, daemon=True).start()
        self.expect("ready", timeout=60)

    def _pump(self):
        for line in self.process.stdout:
            line = line.strip()
            if line.startswith("click "):
                words = line.split()
                self.clicks.append((int(words[1]), int(words[2]), words[3]))
            else:
                self.lines.put(line)

    def expect(self, line, timeout=20):
        got = self.lines.get(timeout=timeout)
        if got != line:
            raise RuntimeError(f"fixture said {got!r}, expected {line!r}")

    def show(self, kind):
        """A new scan of that kind; returns once it is on the X screen."""
        self.process.stdin.write(kind + "\n")
        self.process.stdin.flush()
        self.expect("page " + kind)

        def shown():
            shot = screenshot()
            dark = any(min(pixel(shot, x, y)) < 120
                       for y in range(PAGE[1] + 30, PAGE[1] + PAGE[3] - 30, 3) for x in range(PAGE[0] + 30, PAGE[0] + 80))
            return dark == (kind == "written")
        if not wait_until(shown, 10):
            raise RuntimeError(f"the {kind} page never showed on the screen")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def wait_for_tint(before, timeout=20.0):
    """Waits until an overlay covers the open screen: its pixel there differs from what showed before."""
    return wait_until(lambda: pixel(screenshot(), *OPEN_SCREEN) != before, timeout)


def frame_page(program):
    before = pixel(screenshot(), *OPEN_SCREEN)
    wait_for_window(REGION_TITLE, timeout=60)
    if not check(wait_for_tint(before), "the region overlay tints the screen"):
        return False
    drag(PAGE[0] + 10, PAGE[1] + 10, PAGE[0] + PAGE[2] - 10, PAGE[1] + PAGE[3] - 10)
    return True


def watch_and_pick(launcher, fixture):
    program = Program(launcher, settings_bytes=SETTINGS_TEXT.replace("\n", "\r\n").encode())
    try:
        if not frame_page(program):
            return
        window = wait_for_window(CONTROL_TITLE, timeout=30)
        check(not windows_named(REGION_TITLE), "the overlay is gone once the region is framed")
        buttons = place_control_window(window)
        check(len(buttons) == 4, f"the control window shows its four buttons: {buttons}")
        start_at, stop_at, _, pick_at = buttons

        # A pick rewrites config.json with the point, in the program's layout, with Windows line breaks.
        started = len(program.lines())
        before = pixel(screenshot(), *OPEN_SCREEN)
        click(*pick_at)
        check(program.wait_for_line("请点击屏幕上的0分位置...", start=started, timeout=20) is not None,
              "the pick is announced")
        check(wait_for_tint(before), "the picker tints the screen")
        click(*ZERO_POINT)
        line = program.wait_for_line(lambda l: l.startswith("0分坐标已设置为"), start=started, timeout=20)
        check(line == "0分坐标已设置为: (%d, %d)" % ZERO_POINT, f"pick printed {line!r}")
        expected = expected_text(ZERO_POINT).replace(b"\n", b"\r\n")
        check(program.settings_bytes() == expected,
              "config.json after the pick:\n" + repr(program.settings_bytes()))
        check(not fixture.clicks, f"the picking click never reached the stand-in: {fixture.clicks}")

        # A blank page gets one zero, at the picked point.
        fixture.show("blank")
        click(*start_at)
        check(wait_until(lambda: len(fixture.clicks) >= 1, 20), "the blank page is zeroed")
        check(fixture.clicks[:1] == [(*ZERO_POINT, "blank")], f"one click at the zero point: {fixture.clicks}")
        user_pause(3)
        check(len(fixture.clicks) == 1, f"the unchanged blank page is not clicked again: {fixture.clicks}")

        # A written page gets none; the next blank page shows the watch went on meanwhile.
        fixture.show("written")
        user_pause(4)
        check(len(fixture.clicks) == 1, f"no click on the written page: {fixture.clicks}")
        fixture.show("blank")
        check(wait_until(lambda: len(fixture.clicks) >= 2, 20), "the next blank page is zeroed")
        check(fixture.clicks[1:] == [(*ZERO_POINT, "blank")], f"its click: {fixture.clicks[1:]}")

        click(*stop_at)
        second_start(launcher, window)
        xdotool("windowactivate", "--sync", window, check_rc=False)
        xdotool("key", "--clearmodifiers", "alt+F4")
        check(answer_close_question(timeout=20), "closing with the zeros unsaved asks first")
        status = program.wait_exit(20)
        check(status == 0, f"closing the control window without saving exits with 0: {status}")
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")
    finally:
        program.cleanup()


def second_start(launcher, window):
    """With the control window minimized, a second start brings it back and active, and ends with status 0
    without a box."""
    def shown():
        return str(window) in xdotool("search", "--onlyvisible", "--name", CONTROL_TITLE, check_rc=False).split()

    xdotool("windowminimize", window, check_rc=False)
    check(wait_until(lambda: not shown(), 20), "the control window is minimized")
    second = Program(launcher, settings_bytes=SETTINGS_TEXT.replace("\n", "\r\n").encode())
    try:
        status = second.wait_exit(60)
        check(status == 0, f"the second start ends with status 0: {status} {second.lines('stderr')}")
        check(not windows_named(ERROR_TITLE), "and shows no box")
        check(wait_until(shown, 20), "the first control window is shown again")
        check(wait_until(lambda: xdotool("getactivewindow", check_rc=False).strip() == str(window), 20),
              "and active")
    finally:
        second.cleanup()


def broken_settings(launcher):
    program = Program(launcher, settings_bytes=b'{\r\n    "BLANK_THRESHOLD": 0.95,\r\n    "CHECK_INTERVAL": \r\n}\r\n')
    try:
        message = program.wait_for_line(lambda line: "config.json" in line, stream="stderr", timeout=60)
        check(message is not None, "a message naming config.json on stderr")
        message = message or ""
        check(any("\u4e00" <= c <= "\u9fff" for c in message), f"the message is in Chinese: {message!r}")
        check("4" in message, f"the message names the line: {message!r}")
        box = wait_for_window(ERROR_TITLE, timeout=30)
        check(not windows_named(REGION_TITLE) and not windows_named(CONTROL_TITLE), "no overlay, no control window")
        xdotool("windowactivate", "--sync", box, check_rc=False)
        xdotool("key", "Return")
        status = program.wait_exit(20)
        check(status == 1, f"a broken config.json exits with 1: {status}")
    finally:
        program.cleanup()


def calibrate_rows(command, page_set, to_path):
    run = subprocess.run([*command, "--threshold", "0.97", "--window", "12", "--window-limit", "0.18",
                          "--blank", to_path(os.path.join(page_set, "blank")),
                          "--marked", to_path(os.path.join(page_set, "marked"))],
                         capture_output=True, text=True, encoding="utf-8")
    rows = {}
    for line in run.stdout.splitlines():
        fields = line.rstrip("\r").split("\t")
        if len(fields) == 7 and fields[0] != "路径":
            # The column headings are no page. The path differs between the systems; the page's name and every figure must not.
            rows[fields[0].replace("\\", "/").rsplit("/", 1)[-1]] = tuple(fields[1:])
    return run.returncode, rows, run.stderr


def same_verdicts(calibrate_exe, linux_calibrate, make_page_set):
    page_set = tempfile.mkdtemp(prefix="blankwatch-pages-")
    try:
        subprocess.run([make_page_set, page_set, "--count", "4"], check=True, env={**os.environ,
                                                                                   "QT_QPA_PLATFORM": "offscreen"})
        linux_status, linux, _ = calibrate_rows([linux_calibrate], page_set, lambda p: p)
        windows_status, windows, errors = calibrate_rows(["wine", calibrate_exe], page_set, windows_path)
        check(linux_status == 0 and len(linux) >= 40, f"the Linux build measured the set: {linux_status}, {len(linux)}")
        check(windows_status == 0, f"blankwatch-calibrate.exe exits with 0: {windows_status} {errors}")
        check(sorted(windows) == sorted(linux), f"the same pages: {sorted(set(windows) ^ set(linux))}")
        differing = [name for name in linux if windows.get(name) != linux[name]]
        check(not differing, "the same figures and verdicts: " +
              "; ".join(f"{n}: {linux[n]} vs {windows.get(n)}" for n in differing[:5]))
        verdicts = {row[-1] for row in linux.values()}
        check(verdicts == {"空白", "非空白"}, f"the set has pages of both verdicts: {verdicts}")
    finally:
        shutil.rmtree(page_set, ignore_errors=True)


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    package, fixture_exe, linux_calibrate, make_page_set = map(os.path.abspath, sys.argv[1:])
    scratch = tempfile.mkdtemp(prefix="blankwatch-wine-")
    launcher = wine_launcher(os.path.join(package, "blankwatch.exe"), scratch)
    try:
        broken_settings(launcher)
        fixture = WinFixture(fixture_exe)
        try:
            watch_and_pick(launcher, fixture)
        finally:
            fixture.stop()
        same_verdicts(os.path.join(package, "blankwatch-calibrate.exe"), linux_calibrate, make_page_set)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
