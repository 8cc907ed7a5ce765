"""Every zero lands once, on the page that was judged, and only there: look-alike scans, pages flipping after a
placeholder, a hand on the mouse, a signal in the middle of a click, windows over the frame."""

import ctypes
import json
import os
import signal
import sys
import threading

from bwtest import (STRIP_TITLE, RealRateSound, _Xlib, check, exe_from_args, finish, place_control_window,
                    primary_button_down, screenshot, wait_until, window_title, windows_titled_like, xdotool)
from fixtures import BUTTON, Fixture, PAGE, USER_POINTER, Watch, settings

# A page of one paper stock with a field box on it is blank by this rule; a written one is not.
BLANK_RULE = 0.95
FIELD_WINDOW_LIMIT = 0.6
# The fixture's text field on its page: x, y, width, height.
FIELD = (20, 20, 120, 28)

with open(os.path.join(os.path.dirname(__file__), "..", "..", "config.example.json"), encoding="utf-8") as f:
    SHIPPED = json.load(f)


def look_alike_scans(exe, fixture):
    """Blank scans of one paper stock, swapped directly: each gets one zero, none a second."""
    print("-- look-alike blank scans swapped directly", flush=True)
    watch = Watch(exe, settings(BLANK_THRESHOLD=BLANK_RULE))
    try:
        first = len(fixture.clicks)
        watch.start_on(fixture, "scan 1")
        for scan in range(1, 6):
            if scan > 1:
                fixture.show(f"scan {scan}")
            before = len(fixture.clicks)
            got = wait_until(lambda: len(fixture.clicks) > before, 8)
            check(got, f"scan {scan} is zeroed")
            # Long enough for a second zero of the same page, had the watch taken it for a new one.
            wait_until(lambda: len(fixture.clicks) > before + 1, 2.5)
            check(len(fixture.clicks) == before + 1, f"scan {scan}: one zero, got {len(fixture.clicks) - before}")
        print(f"   {len(fixture.clicks) - first} zeros on 5 look-alike blank scans", flush=True)
    finally:
        watch.close()


def field_pixels():
    """The pixels of the blank page's text field, where its cursor blinks."""
    width, _, rgb = screenshot()
    x, y = PAGE[0] + FIELD[0], PAGE[1] + FIELD[1]
    return [rgb[((y + row) * width + x) * 3:((y + row) * width + x + FIELD[2]) * 3] for row in range(FIELD[3])]


def blinking(timeout):
    """Whether the field's pixels change within `timeout` seconds: its cursor blinks."""
    first = field_pixels()
    return wait_until(lambda: field_pixels() != first, timeout)


def blinking_cursor(exe, fixture):
    """A blank page with a focused field whose cursor blinks: one zero, however long it stays and blinks."""
    print("-- a blinking cursor over a zeroed page", flush=True)
    # The field's frame and cursor fill half of a 12 px window (measured with blankwatch-calibrate): a page with
    # a field counts as blank only with a wider window limit than the shipped one.
    watch = Watch(exe, settings(BLANK_THRESHOLD=BLANK_RULE, MARK_WINDOW_LIMIT=FIELD_WINDOW_LIMIT))
    try:
        before = len(fixture.clicks)
        watch.start_on(fixture, "blankfield")
        check(wait_until(lambda: len(fixture.clicks) > before, 8), "the page with the field is zeroed")
        check(blinking(3), "the cursor still blinks after the zero")
        wait_until(lambda: len(fixture.clicks) > before + 1, 6)
        check(len(fixture.clicks) == before + 1, f"one zero while the cursor blinks: {fixture.clicks[before:]}")
        check(blinking(3), "and blinks on")
    finally:
        watch.close()


def flips_at_shipped_settings(exe, fixture):
    """Written pages flipping every second, each after a 0.4 s white placeholder, at the shipped settings."""
    print("-- pages flipping every second after a 0.4 s placeholder", flush=True)
    watch = Watch(exe, dict(SHIPPED, ZERO_SCORE_POSITION=settings()["ZERO_SCORE_POSITION"]))
    try:
        watch.start_on(fixture, "written")
        first = len(fixture.click_records)
        done = sum(1 for line, _ in fixture.events if line == "session done")
        pages = ["w"] * 20
        fixture.send("session flip " + " ".join(pages))
        fixture.expect(f"session flip {len(pages)}")
        check(fixture.wait_event_count("session done", done + 1, 60), "the session ran to its end")
        wrong = fixture.click_records[first:]
        print(f"   {len(wrong)} of {len(pages)} written pages zeroed", flush=True)
        check(not wrong, f"no written page zeroed: {wrong}")
    finally:
        watch.close()


def hand_on_the_mouse(exe, fixture):
    """A second client moves the pointer in small steps while blank pages get their zeros: the count (one tone
    each) equals the clicks the page received."""
    print("-- the pointer moved by another client during zero clicks", flush=True)
    sound = RealRateSound()
    watch = Watch(exe, settings(BLANK_THRESHOLD=BLANK_RULE), asoundrc=sound.asoundrc())
    moving = threading.Event()
    moving.set()

    def hand():
        step = 0
        while moving.is_set():
            step += 1
            xdotool("mousemove", USER_POINTER[0] + step % 40, USER_POINTER[1] - step % 25, check_rc=False)
    try:
        # The fixture's log holds the clicks of the cases before this one too.
        first = len(fixture.clicks)
        watch.start_on(fixture, "scan 11")
        mover = threading.Thread(target=hand, daemon=True)
        mover.start()
        for scan in range(12, 16):
            before = len(fixture.clicks)
            # Zeroed or not (the hand may keep it from being clicked), the next page comes.
            wait_until(lambda: len(fixture.clicks) > before, 5)
            fixture.show(f"scan {scan}")
        moving.clear()
        mover.join(5)
        received = lambda: len(fixture.clicks) - first
        print(f"   {received()} clicks received, {len(sound.tones)} tones", flush=True)
        check(received() > 0, "some zero got through while the hand moved")
        # The last page may still get its zero now that the hand rests: compared as they stand.
        check(wait_until(lambda: len(sound.tones) == received(), 3),
              f"one tone (one count) per click received: {len(sound.tones)} tones, {received()} clicks")
    finally:
        moving.clear()
        watch.close()
        sound.close()


def signal_during_click(exe, fixture):
    """A signal that arrives as the page's button goes down: the program ends cleanly and no button stays held."""
    for name in ("SIGTERM", "SIGINT", "SIGHUP"):
        print(f"-- {name} between press and release", flush=True)
        watch = Watch(exe, settings(BLANK_THRESHOLD=BLANK_RULE))
        try:
            presses = sum(1 for line, _ in fixture.events if line == "press")
            watch.start_on(fixture, f"scan {20 + len(name)}")
            pressed = fixture.wait_event_count("press", presses + 1, 8)
            watch.program.process.send_signal(getattr(signal, name))
            check(pressed, f"{name}: the zero click pressed the button")
            status = watch.program.wait_exit(10)
            check(status == 0, f"{name}: ended cleanly with status 0, got {status}")
            check(not primary_button_down(), f"{name}: no button left held")
        finally:
            watch.close()


class PlainWindow:
    """A plain white window of another program over part of the screen: an application's window that the window
    manager frames and stacks, or (`managed` False) a popup that bypasses it."""

    def __init__(self, x, y, width, height, managed=True):
        self.xlib = _Xlib().__enter__()
        x11 = self.xlib.x
        display = self.xlib.display
        root = x11.XDefaultRootWindow(display)
        self.window = x11.XCreateSimpleWindow(display, root, x, y, width, height, 0, 0, 0xFFFFFF)
        if not managed:
            attributes = _SetWindowAttributes(override_redirect=1)
            x11.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
            x11.XChangeWindowAttributes(display, self.window, _CW_OVERRIDE_REDIRECT, ctypes.byref(attributes))
        x11.XMapWindow(display, self.window)
        x11.XSync(display, 0)
        if managed:
            # The window manager places a new window where it likes: put it over the page, on top.
            xdotool("windowmap", "--sync", self.window, check_rc=False)
            xdotool("windowmove", "--sync", self.window, x, y, check_rc=False)
            xdotool("windowraise", self.window, check_rc=False)

    def close(self):
        self.xlib.x.XDestroyWindow(self.xlib.display, self.window)
        self.xlib.x.XSync(self.xlib.display, 0)
        self.xlib.__exit__()


_CW_OVERRIDE_REDIRECT = 1 << 9


class _SetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


def covered_frame(exe, fixture):
    """Windows over the frame: an application's window, a popup that bypasses the window manager, then the control
    window moved over it. While one lies there nothing is clicked and the status line names it; once it has gone
    the page under it gets its zero. The marking page is a managed window here, as real ones are, so that other
    managed windows can lie over it."""
    watch = Watch(exe, settings(BLANK_THRESHOLD=BLANK_RULE))
    try:
        watch.start_on(fixture, "written")
        for scan, (name, managed) in enumerate((("an application's window", True), ("a popup", False)), 30):
            print(f"-- {name} opened over the frame", flush=True)
            said = len(watch.program.lines("stderr"))
            before = len(fixture.clicks)
            cover = PlainWindow(PAGE[0] + 50, PAGE[1] + 50, 200, 150, managed=managed)
            try:
                line = watch.program.wait_for_line(lambda l: "框选区域被其他窗口遮住" in l, stream="stderr",
                                                   start=said, timeout=8)
                check(line is not None, f"{name}: the status names the other window: {watch.program.lines('stderr')}")
                check(watch.status_shown(), f"{name}: the status line shows in the window")
                # A blank page under the cover, settled long enough to be zeroed were it not covered.
                fixture.show(f"scan {scan}")
                wait_until(lambda: len(fixture.clicks) > before, 3)
                check(len(fixture.clicks) == before, f"{name}: nothing clicked while covered: {fixture.clicks[before:]}")
            finally:
                cover.close()
            check(wait_until(lambda: len(fixture.clicks) > before, 8), f"{name} closed: the page gets its zero")
            fixture.show("written")

        print("-- the control window moved over the frame", flush=True)
        said = len(watch.program.lines("stderr"))
        before = len(fixture.clicks)
        xdotool("windowmove", "--sync", watch.window, PAGE[0] + 200, PAGE[1] + 150, check_rc=False)
        xdotool("windowraise", watch.window, check_rc=False)
        line = watch.program.wait_for_line(lambda l: "框选区域被本程序的控制窗口遮住" in l, stream="stderr",
                                           start=said, timeout=8)
        check(line is not None, f"the status names the control window: {watch.program.lines('stderr')}")
        fixture.show("scan 33")
        wait_until(lambda: len(fixture.clicks) > before, 3)
        check(len(fixture.clicks) == before, f"nothing clicked under the control window: {fixture.clicks[before:]}")
        place_control_window(watch.window)
        check(wait_until(lambda: len(fixture.clicks) > before, 8), "moved away: the page gets its zero")
    finally:
        watch.close()


def strip_count():
    """The count the status strip shows, or None without a strip."""
    strips = windows_titled_like(STRIP_TITLE)
    title = window_title(strips[0]) if strips else ""
    marker = "空白卷数量: "
    if marker not in title:
        return None
    digits = title.split(marker, 1)[1]
    return int(digits[:len(digits) - len(digits.lstrip("0123456789"))] or -1)


def moved_windows(exe, fixture):
    """The page's window moved under the frame (a little, still under the region; or far, half off it) and the
    zero button's window moved: while either is not where it was when noted, a blank page is neither clicked nor
    counted and the status line names the moved window; put back, the page gets its zero."""
    watch = Watch(exe, settings(BLANK_THRESHOLD=BLANK_RULE))
    try:
        watch.start_on(fixture, "written")
        check(wait_until(lambda: strip_count() == 0, 5), f"the strip counts from 0: {strip_count()}")
        page_at = " ".join(map(str, PAGE))
        button_at = " ".join(map(str, BUTTON))
        changes = (
            ("the page 25 px down", f"move {PAGE[0]} {PAGE[1] + 25} {PAGE[2]} {PAGE[3]}", f"move {page_at}",
             "框选时显示试卷的窗口移动了位置"),
            ("the page 150 px right, half off the region", f"move {PAGE[0] + 150} {PAGE[1]} {PAGE[2]} {PAGE[3]}",
             f"move {page_at}", "框选时显示试卷的窗口移动了位置"),
            ("the zero button 25 px down", f"movebutton {BUTTON[0]} {BUTTON[1] + 25} {BUTTON[2]} {BUTTON[3]}",
             f"movebutton {button_at}", "0分按钮所在的窗口移动了位置"),
        )
        for scan, (name, away, back, cause) in enumerate(changes, 40):
            print(f"-- {name}", flush=True)
            said = len(watch.program.lines("stderr"))
            before = len(fixture.clicks)
            counted = strip_count()
            fixture.show(away)
            line = watch.program.wait_for_line(lambda l: cause in l, stream="stderr", start=said, timeout=8)
            check(line is not None, f"{name}: the status names the moved window: {watch.program.lines('stderr')}")
            check(watch.status_shown(), f"{name}: the status line shows in the window")
            # A blank page, settled long enough to be zeroed were the window where it was.
            fixture.show(f"scan {scan}")
            wait_until(lambda: len(fixture.clicks) > before or strip_count() != counted, 3)
            check(len(fixture.clicks) == before, f"{name}: nothing clicked: {fixture.clicks[before:]}")
            check(strip_count() == counted, f"{name}: nothing counted: {strip_count()} after {counted}")
            fixture.show(back)
            check(wait_until(lambda: len(fixture.clicks) > before, 8), f"{name}, put back: the page gets its zero")
            check(wait_until(lambda: strip_count() == counted + 1, 5), f"{name}, put back: counted once")
            fixture.show("written")
    finally:
        watch.close()


def main():
    exe = exe_from_args()
    only = os.environ.get("ZEROS_ONLY")
    cases = [case for case in (look_alike_scans, blinking_cursor, flips_at_shipped_settings, hand_on_the_mouse,
                               signal_during_click) if not only or case.__name__ == only]
    if cases:
        fixture = Fixture(sys.argv[2])
        try:
            for case in cases:
                case(exe, fixture)
        finally:
            fixture.stop()
    for case in (covered_frame, moved_windows):
        if not only or only == case.__name__:
            fixture = Fixture(sys.argv[2], managed=True, env=MANAGED_ENV)
            try:
                case(exe, fixture)
            finally:
                fixture.stop()
    finish()


# Placed in physical pixels whatever the desktop's scale, as a managed window must be to land on the page's place.
MANAGED_ENV = dict({k: v for k, v in os.environ.items() if k != "QT_SCALE_FACTOR"}, QT_ENABLE_HIGHDPI_SCALING="0")


if __name__ == "__main__":
    main()
