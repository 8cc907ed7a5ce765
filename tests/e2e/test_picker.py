"""Picking the zero-score point: what is printed, the bytes written, and its use by the very next click."""

import os
import subprocess
import sys
import tempfile
import time

from bwtest import (CONTROL_TITLE, check, click, exe_from_args, finish, frame_region, locate_buttons,
                    place_control_window, pointer_position, Program, wait_for_overlay, wait_for_window, wait_until,
                    window_geometry, xdotool)
from fixtures import BUTTON, Fixture, PAGE, SETTINGS_TEXT, ZERO_POINT, expected_text, wait_clicks

def pick(program, buttons, point):
    """Clicks "0分位置", waits for the picker and clicks the point on it."""
    started = len(program.lines())
    click(*buttons[3])
    check(program.wait_for_line("请点击屏幕上的0分位置...", start=started) is not None, "the pick is announced")
    wait_for_overlay(None)
    click(*point)


def pick_while_monitoring(exe, fixture_exe):
    fixture = Fixture(fixture_exe)
    with_point = SETTINGS_TEXT.replace('"CHECK_INTERVAL": 0.5,', '"CHECK_INTERVAL": 0.5, "ZERO_SCORE_POSITION": [%d, %d],' % ZERO_POINT)
    program = Program(exe, settings_bytes=with_point.encode())
    try:
        frame_region(program, PAGE[0] + 10, PAGE[1] + 10, PAGE[0] + PAGE[2] - 10, PAGE[1] + PAGE[3] - 10)
        try:
            window = wait_for_window(CONTROL_TITLE)
        except RuntimeError:
            print("stdout:", program.lines(), "stderr:", program.lines("stderr"), "status:", program.process.poll())
            raise
        buttons = place_control_window(window)
        click(*buttons[0])
        check(wait_clicks(fixture, 1, 4), "the old point is clicked while the page is blank")

        # The press that picks lands on the picker, not on the button underneath it.
        fixture.show("written")
        time.sleep(1.5)
        before = len(fixture.clicks)
        new_point = (BUTTON[0] + 5, BUTTON[1] + 5)
        pick(program, buttons, new_point)
        line = program.wait_for_line(lambda l: l.startswith("0分坐标已设置为"))
        check(line == "0分坐标已设置为: (%d, %d)" % new_point, f"pick printed {line!r}")
        time.sleep(0.3)
        check(len(fixture.clicks) == before, "the picking press never reached the window underneath")

        # Another corner of the button: the very next blank page is clicked there
        # instead, and the pointer goes back to where the user left it.
        far_point = (BUTTON[0] + BUTTON[2] - 6, BUTTON[1] + BUTTON[3] - 6)
        pick(program, buttons, far_point)
        check(program.wait_for_line("0分坐标已设置为: (%d, %d)" % far_point) is not None, "second pick printed")
        xdotool("mousemove", 20, 1000)
        fixture.show("blank")
        check(wait_clicks(fixture, before + 1, 6), "the next blank page is clicked")
        check(fixture.clicks[before:] == [far_point], f"clicked at the new point only: {fixture.clicks[before:]}")
        check(wait_until(lambda: pointer_position() == (20, 1000), 4), f"the pointer went back: {pointer_position()}")
        click(*buttons[1])
    finally:
        program.cleanup()
        fixture.stop()


def bytes_of_a_fresh_pick(exe):
    program = Program(exe, settings_bytes=SETTINGS_TEXT.encode())
    try:
        frame_region(program, 100, 100, 300, 300)
        buttons = place_control_window(wait_for_window(CONTROL_TITLE))
        pick(program, buttons, (523, 417))
        line = program.wait_for_line(lambda l: l.startswith("0分坐标已设置为"))
        check(line == "0分坐标已设置为: (523, 417)", f"pick printed {line!r}")
        check(program.settings_bytes() == expected_text((523, 417)),
              "file bytes:\n" + program.settings_bytes().decode("utf-8", "replace"))
        # A second pick replaces the point in place.
        pick(program, buttons, (0, 0))
        check(program.wait_for_line("0分坐标已设置为: (0, 0)") is not None, "the corner can be picked")
        check(program.settings_bytes() == expected_text((0, 0)), "second rewrite keeps the layout")
    finally:
        program.cleanup()


def full_disk_keeps_the_file(exe):
    if os.geteuid() != 0:
        print("SKIP full disk: needs root to mount a tmpfs", flush=True)
        return
    mount = "/tmp/blankwatch-full-disk-%d" % os.getpid()
    os.makedirs(mount, exist_ok=True)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=12k", "tmpfs", mount]).returncode != 0:
        print("SKIP full disk: tmpfs can't be mounted here", flush=True)
        return
    program = None
    try:
        original = (SETTINGS_TEXT + " " * 3000).encode()
        with open(os.path.join(mount, "config.json"), "wb") as f:
            f.write(original)
        filler = os.open(os.path.join(mount, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(filler, b"x" * 256) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(filler)
        program = Program(exe, folder=mount, home=tempfile.mkdtemp(prefix="blankwatch-home-"))
        frame_region(program, 100, 100, 300, 300)
        buttons = place_control_window(wait_for_window(CONTROL_TITLE))
        pick(program, buttons, (321, 234))
        error = program.wait_for_line(lambda l: "config.json" in l, stream="stderr")
        check(error is not None, "a full disk is reported on stderr")
        time.sleep(0.5)
        check(not [l for l in program.lines() if l.startswith("0分坐标已设置为")], "no success line on a full disk")
        with open(os.path.join(mount, "config.json"), "rb") as f:
            check(f.read() == original, "the settings file keeps its old bytes")
        leftovers = [n for n in os.listdir(mount) if n not in ("config.json", "filler")]
        check(not leftovers, f"no temporary files left behind: {leftovers}")
    finally:
        if program:
            program.cleanup()
        subprocess.run(["umount", mount])
        os.rmdir(mount)


def main():
    exe = exe_from_args()
    bytes_of_a_fresh_pick(exe)
    pick_while_monitoring(exe, sys.argv[2])
    full_disk_keeps_the_file(exe)
    finish()


if __name__ == "__main__":
    main()
