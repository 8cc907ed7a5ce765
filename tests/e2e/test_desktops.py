"""The overlays, capture and click on real desktops: with and without a compositor, at display
scales above 1, with the primary screen away from (0, 0), and refused outright on Wayland."""

import os
import queue
import subprocess
import sys
import threading
import time

from bwtest import (CONTROL_TITLE, REGION_TITLE, check, click, drag, exe_from_args, finish, locate_buttons, pixel,
                    place_control_window, pointer_position, PrivateDisplay, Program, screenshot, set_monitors,
                    set_root_colour, wait_for_overlay, wait_for_window, wait_until, window_geometry, windows_named,
                    xdotool)
from fixtures import Fixture

OPACITY = 0.3
# The fixture's stripes, left to right.
STRIPES = [(0, 0, 0), (255, 255, 255), (200, 40, 40), (30, 60, 200)]
ROOT = (32, 64, 96)
# Tolerance per channel of a blended pixel: the tint is estimated from an 8-bit value.
BLEND_TOLERANCE = 4


class PlacedFixture(Fixture):
    """The fixture page and its "0分" button at places of the test's choosing, as managed windows
    so that the overlays lie above them."""

    def __init__(self, exe, page, button):
        # Placed in physical pixels whatever the desktop's scale.
        env = {k: v for k, v in os.environ.items() if k != "QT_SCALE_FACTOR"}
        env["QT_ENABLE_HIGHDPI_SCALING"] = "0"
        super().__init__(exe, page=page, button=button, managed=True, env=env)

    def move_page(self, x, y, w, h):
        self.show(f"move {x} {y} {w} {h}")
        time.sleep(0.2)


def check_blend(name, shot, samples, tint=None):
    """Each sample is (x, y, colour beneath); all must show 0.7 * beneath + 0.3 * tint. Without a
    tint given, the black sample gives it. Returns the tint."""
    if tint is None:
        black = [pixel(shot, x, y) for x, y, under in samples if under == (0, 0, 0)][0]
        tint = tuple(c / OPACITY for c in black)
        check(all(c <= 255 + BLEND_TOLERANCE / OPACITY for c in tint), f"{name}: tint {tint} is a colour")
    for x, y, under in samples:
        got = pixel(shot, x, y)
        expected = tuple((1 - OPACITY) * u + OPACITY * t for u, t in zip(under, tint))
        check(all(abs(g - e) <= BLEND_TOLERANCE for g, e in zip(got, expected)),
              f"{name}: at ({x}, {y}) over {under} got {got}, expected about {tuple(round(e) for e in expected)}")
    return tint


def stripe_samples(page):
    """The centre of each stripe of a page (x, y, w, h) showing stripes."""
    x, y, w, h = page
    n = len(STRIPES)
    return [(x + (w * i // n + w * (i + 1) // n) // 2, y + h // 2, colour) for i, colour in enumerate(STRIPES)]


def reselect(program, buttons, x1, y1, x2, y2, before_drag=None):
    started = len(program.lines())
    click(*buttons[2])
    wait_for_overlay()
    if before_drag:
        before_drag()
    drag(x1, y1, x2, y2)
    return program.wait_for_line(lambda line: line.startswith("新的监控区域"), start=started)


def pick(program, buttons, point, before_click=None):
    started = len(program.lines())
    click(*buttons[3])
    program.wait_for_line("请点击屏幕上的0分位置...", start=started)
    wait_for_overlay(None)
    if before_click:
        before_click()
    click(*point)
    return program.wait_for_line(lambda line: line.startswith("0分坐标已设置为"), start=started)


def clicks_while_running(fixture, buttons, seconds, until_clicked=False):
    """Runs the watch for a while, or until the first click, and returns the clicks the fixture got
    meanwhile."""
    before = len(fixture.clicks)
    click(*buttons[0])
    if until_clicked:
        wait_until(lambda: len(fixture.clicks) > before, seconds)
    else:
        time.sleep(seconds)
    click(*buttons[1])
    # Stop returns once the worker is done; its last click has landed by then.
    time.sleep(0.3)
    return fixture.clicks[before:]


def start_with_environment(exe, settings, env):
    """Starts blankwatch with variables set, or removed where the value is None."""
    saved = {name: os.environ.get(name) for name in env}
    try:
        for name, value in env.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        return Program(exe, settings=settings)
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


def refused_sessions(exe, fixture_exe):
    """A faked Wayland session, no display and an unreachable one: message, status 1, nothing else."""
    button = (600, 500, 80, 40)
    fixture = PlacedFixture(fixture_exe, (100, 100, 300, 200), button)
    unused = next(n for n in range(109, 99, -1)
                  if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
    x11 = {"XDG_SESSION_TYPE": "x11", "WAYLAND_DISPLAY": None}
    # name, environment, a word the message names the cause by
    cases = [
        ("Wayland session", {"XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "wayland-0"}, "Wayland"),
        ("no DISPLAY", {**x11, "DISPLAY": None}, "DISPLAY"),
        ("unreachable display", {**x11, "DISPLAY": f":{unused}"}, f":{unused}"),
    ]
    settings = {"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 0.2,
                "ZERO_SCORE_POSITION": [button[0] + 40, button[1] + 20]}
    try:
        for name, env, cause in cases:
            xdotool("mousemove", "--sync", 20, 20)
            program = start_with_environment(exe, settings, env)
            try:
                overlay_seen = False
                deadline = time.monotonic() + 5
                while program.process.poll() is None and time.monotonic() < deadline:
                    overlay_seen = overlay_seen or bool(windows_named(REGION_TITLE))
                    time.sleep(0.05)
                status = program.wait_exit(5)
                message = program.wait_for_line(lambda line: "需要 X11 会话" in line, stream="stderr", timeout=3)
                check(status == 1, f"{name}: exit status 1, got {status}")
                check(message is not None and cause in message,
                      f"{name}: says it needs X11, naming {cause!r}: {program.lines('stderr')}")
                check(not overlay_seen and not windows_named(REGION_TITLE), f"{name}: no overlay")
                check(not program.lines(), f"{name}: nothing on stdout: {program.lines()}")
                check(not fixture.clicks and pointer_position() == (20, 20), f"{name}: no click: {fixture.clicks}")
                print(f"   {name}: {message}", flush=True)
            finally:
                program.cleanup()
    finally:
        fixture.stop()


def without_compositor(exe, fixture_exe):
    """The overlays paint a still image of the screen, without any blankwatch window, under the tint."""
    page = (100, 100, 400, 300)
    button = (700, 600, 80, 40)
    point = (button[0] + 40, button[1] + 20)
    set_root_colour(ROOT)
    fixture = PlacedFixture(fixture_exe, page, button)
    fixture.show("stripes")
    program = Program(exe, settings={"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 0.2,
                                     "ZERO_SCORE_POSITION": list(point)})
    try:
        root_sample = (1000, 900, ROOT)
        wait_for_overlay()
        check_blend("start-up overlay", screenshot(), stripe_samples(page) + [root_sample])
        drag(page[0] + 10, page[1] + 10, page[0] + 390, page[1] + 290)
        window = wait_for_window(CONTROL_TITLE)
        # Below the hint that the overlays show at the top of the screen.
        buttons = place_control_window(window, 850, 300)
        placed = window_geometry(window)
        beneath_window = [(placed[0] + placed[2] // 2, placed[1] + 20, ROOT),
                          (placed[0] + placed[2] // 2, placed[1] + placed[3] // 2, ROOT)]

        # The control window is open, yet the overlays show the screen as it is without it.
        line = reselect(program, buttons, 100, 100, 300, 200, before_drag=lambda: check_blend(
            "re-select overlay", screenshot(), stripe_samples(page) + [root_sample] + beneath_window))
        check(line == "新的监控区域: (100, 100, 200, 100)", f"re-selected region printed as {line!r}")
        line = pick(program, buttons, point, before_click=lambda: check_blend(
            "picker", screenshot(), stripe_samples(page) + [root_sample] + beneath_window))
        check(line == "0分坐标已设置为: (%d, %d)" % point, f"picked point printed as {line!r}")
        wait_until(lambda: window_geometry(window) == placed, 3)
        check(window_geometry(window) == placed, f"control window back in place: {window_geometry(window)}")
        check(not fixture.clicks, f"picking reached the window beneath: {fixture.clicks}")

        # The region framed on the still image is the real one: a blank page there is clicked, a written one not.
        fixture.show("blank")
        got = clicks_while_running(fixture, buttons, 5, until_clicked=True)
        check(got and set(got) == {point}, f"blank page clicked at {point}: {got}")
        fixture.show("written")
        got = clicks_while_running(fixture, buttons, 1.2)
        check(not got, f"written page never clicked: {got}")
    finally:
        program.cleanup()
        fixture.stop()


def with_compositor(exe, fixture_exe):
    """With a compositor the overlay is truly translucent: it follows the screen changing beneath it."""
    page = (100, 100, 400, 300)
    button = (700, 600, 80, 40)
    point = (button[0] + 40, button[1] + 20)
    fixture = PlacedFixture(fixture_exe, page, button)
    fixture.show("stripes")
    program = Program(exe, settings={"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 0.2,
                                     "ZERO_SCORE_POSITION": list(point)})
    try:
        wait_for_overlay()
        tint = check_blend("composited overlay", screenshot(), stripe_samples(page))
        # A still image would keep showing the stripes.
        fixture.show("blank")
        time.sleep(0.5)
        whites = [(x, y, (255, 255, 255)) for x, y, _ in stripe_samples(page)]
        check_blend("composited overlay over the page turned white", screenshot(), whites, tint)
        drag(page[0] + 10, page[1] + 10, page[0] + 390, page[1] + 290)
        window = wait_for_window(CONTROL_TITLE)
        buttons = place_control_window(window, 850, 40)
        got = clicks_while_running(fixture, buttons, 5, until_clicked=True)
        check(got and set(got) == {point}, f"blank page clicked at {point}: {got}")
    finally:
        program.cleanup()
        fixture.stop()


# name, Xvfb screen, monitors (primary first; None: the screen as one monitor), X resources,
# Qt environment, where the control window goes (on screen, clear of page and button)
TWO_MONITORS = [(1200, 176, 1280, 1024), (0, 0, 1200, 1200)]
LAYOUTS = [
    ("QT_SCALE_FACTOR=2", "2400x1400x24", None, None, {"QT_SCALE_FACTOR": "2"}, (1500, 100)),
    ("QT_SCALE_FACTOR=1.5", "2400x1400x24", None, None, {"QT_SCALE_FACTOR": "1.5"}, (1500, 100)),
    ("Xft.dpi: 192", "2400x1400x24", None, "Xft.dpi: 192\n", {}, (1500, 100)),
    ("primary right of and below another monitor", "2480x1200x24", TWO_MONITORS, None, {}, (200, 100)),
    ("primary away from (0, 0) at QT_SCALE_FACTOR=2", "2480x1200x24", TWO_MONITORS, None, {"QT_SCALE_FACTOR": "2"},
     (200, 100)),
]


def physical_pixels(exe, fixture_exe, name, monitors, qt_env, control_at):
    """Region, point, capture and click agree in physical root-window pixels."""
    width, height = (int(v) for v in screenshot()[:2])
    ox, oy, ow, oh = monitors[0] if monitors else (0, 0, width, height)
    # Below the overlays' hint at the top of the screen, which hides what lies beneath it.
    region = (ox + 100, oy + 300, 200, 100)
    point = (ox + 500, oy + 400)
    button = (point[0] - 20, point[1] - 20, 40, 40)
    set_root_colour(ROOT)
    fixture = PlacedFixture(fixture_exe, region, button)
    fixture.show("stripes")
    # A check every 0.2 s; only a page that is white to the last captured pixel counts as blank.
    program = Program(exe, settings={"BLANK_THRESHOLD": 0.9999, "CHECK_INTERVAL": 0.2,
                                     "ZERO_SCORE_POSITION": [ox + ow - 10, oy + oh - 10]}, env=qt_env)
    try:
        wait_for_overlay()
        panes = sorted(window_geometry(w) for w in windows_named(REGION_TITLE))
        covered = sorted(monitors) if monitors else [(0, 0, width, height)]
        check(panes == covered, f"{name}: an overlay window covers each monitor: {panes}")
        check_blend(f"{name}: overlay", screenshot(), stripe_samples(region) + [(ox + ow - 100, oy + oh - 100, ROOT)])
        drag(ox + 50, oy + 50, ox + 400, oy + 300)
        window = wait_for_window(CONTROL_TITLE)
        buttons = place_control_window(window, *control_at)

        line = reselect(program, buttons, region[0], region[1], region[0] + region[2], region[1] + region[3])
        check(line == "新的监控区域: (%d, %d, 200, 100)" % region[:2], f"{name}: region printed as {line!r}")
        line = pick(program, buttons, point)
        check(line == "0分坐标已设置为: (%d, %d)" % point, f"{name}: point printed as {line!r}")
        check(not fixture.clicks, f"{name}: the picking press reached the button beneath: {fixture.clicks}")

        fixture.show("blank")
        got = clicks_while_running(fixture, buttons, 5, until_clicked=True)
        check(got and set(got) == {point}, f"{name}: white page exactly at the region is clicked at {point}: {got}")
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            fixture.move_page(region[0] + dx, region[1] + dy, region[2], region[3])
            got = clicks_while_running(fixture, buttons, 0.8)
            check(not got, f"{name}: page shifted by ({dx}, {dy}) leaves background in the capture: {got}")
    finally:
        program.cleanup()
        fixture.stop()


def main():
    exe = exe_from_args()
    fixture_exe = sys.argv[2]

    display = PrivateDisplay()
    try:
        print("-- refused sessions", flush=True)
        refused_sessions(exe, fixture_exe)
        print("-- without a compositor", flush=True)
        without_compositor(exe, fixture_exe)
    finally:
        display.close()

    display = PrivateDisplay(compositor=True)
    try:
        print("-- with a compositor", flush=True)
        with_compositor(exe, fixture_exe)
    finally:
        display.close()

    for name, screen, monitors, resources, qt_env, control_at in LAYOUTS:
        print(f"-- {name}", flush=True)
        display = PrivateDisplay(screens=(screen,))
        try:
            if monitors:
                set_monitors(monitors)
            if resources:
                subprocess.run(["xrdb", "-merge"], input=resources, text=True, check=True)
            physical_pixels(exe, fixture_exe, name, monitors, qt_env, control_at)
        finally:
            display.close()
    finish()


if __name__ == "__main__":
    main()
