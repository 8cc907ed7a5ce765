"""The control window at hand over a maximized marking application: the compact form stays above it, clear of the
region and the point, and each of its buttons acts while the application keeps the keyboard; the status strip,
with a message of several lines, stays whole on the screen in whichever corner it must take; a region as large as
the screen leaves it no room, and then it hides and the control window says so once; over a marking application
that fills the screen, framed whole, blank pages are still zeroed, each once, by a blank sample."""

import sys

from bwtest import (CONTROL_TITLE, button_states, STRIP_TITLE, KeyHeldElsewhere, MaximizedWindow, Program, check, click,
                    client_geometry, exe_from_args, finish, frame_geometry, frame_region, locate_buttons, pixel,
                    place_control_window, rectangles_meet, screenshot, status_text_pixels, wait_for_overlay,
                    wait_for_window, wait_until, window_geometry, window_image, window_title, windows_named,
                    windows_titled_like, xdotool)
from fixtures import SETTINGS as SHIPPED, sample_buttons
from test_monitoring import PAGE, ZERO_POINT, Fixture, wait_clicks

SETTINGS = {"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 0.2, "ZERO_SCORE_POSITION": list(ZERO_POINT)}
REGION = (PAGE[0] + 10, PAGE[1] + 10, PAGE[2] - 20, PAGE[3] - 20)
COMPACT_TITLE = "试卷空白监控系统 - 精简"
RECORD_TITLE = "空白卷记录（共 {} 张）"
APPLICATION_GREY = (0x80, 0x80, 0x80)
FORM_BACKGROUND = (0xF5, 0xF5, 0xF5)
SUMMARY_WATCHING = (0x2E, 0x7D, 0x32)
SUMMARY_STOPPED = (0x75, 0x75, 0x75)
SCREEN = (0, 0, 1280, 1024)


def start(exe, region, settings=SETTINGS):
    program = Program(exe, settings=settings)
    frame_region(program, region[0], region[1], region[0] + region[2], region[1] + region[3])
    return program, wait_for_window(CONTROL_TITLE)


def compact_buttons(form):
    """Centres of the compact form's five buttons, left to right: the runs of button colour along the row that
    holds them (the form's last row)."""
    x, y, width, height = client_geometry(form)
    shot = screenshot()
    # Up from the bottom margin, along a column inside the first button, to its middle.
    rows = [yy for yy in range(y + height - 1, y + height // 2, -1) if pixel(shot, x + 12, yy) != FORM_BACKGROUND]
    if not rows:
        return []
    middle = (rows[0] + rows[-1]) // 2
    centres = []
    start = None
    for xx in range(x, x + width + 1):
        inside = xx < x + width and pixel(shot, xx, middle) != FORM_BACKGROUND
        if inside and start is None:
            start = xx
        elif not inside and start is not None:
            if xx - start > 10:
                centres.append(((start + xx) // 2, middle))
            start = None
    return centres


def summary_colour(form):
    """The colour of the compact form's first line, a few pixels in from its top left."""
    x, y, _, _ = client_geometry(form)
    return pixel(screenshot(), x + 9, y + 9)


# Over 80 lines: one session acted out in order; each step needs the state the last one left.
def compact_form_over_the_application(exe, fixture):
    fixture.show("written")
    application = MaximizedWindow()
    program, window = start(exe, REGION)
    try:
        application.raise_and_focus()
        # The full window's link to the compact form sits below its rows.
        xdotool("windowactivate", "--sync", window, check_rc=False)
        place_control_window(window)
        wx, wy, width, height = client_geometry(window)
        shot = screenshot()
        green = [any(pixel(shot, xx, yy) == (0x2E, 0x7D, 0x32) for xx in range(wx + 150, wx + 250))
                 for yy in range(wy, wy + height)]
        # The lowest run of green rows: the link's text and underline.
        link_rows = []
        for yy in range(height - 1, -1, -1):
            if green[yy]:
                link_rows.append(wy + yy)
            elif link_rows and link_rows[-1] - (wy + yy) > 3:
                break
        check(link_rows, "the full window shows the compact form's link")
        if not link_rows:
            return
        click(wx + width // 2, (link_rows[0] + link_rows[-1]) // 2)
        form = wait_until(lambda: windows_named(COMPACT_TITLE), 10)
        check(form, "the compact form opens")
        if not form:
            return
        form = form[0]
        check(wait_until(lambda: not windows_named(CONTROL_TITLE), 5), "in place of the full window")
        point = (ZERO_POINT[0], ZERO_POINT[1], 1, 1)
        frame = frame_geometry(form)
        check(not rectangles_meet(frame, REGION) and not rectangles_meet(frame, point),
              f"the compact form {frame} opens clear of the region {REGION} and the point {ZERO_POINT}")

        # A score click raises the application: the form stays above it.
        application.raise_and_focus()
        check(wait_until(lambda: summary_colour(form) == SUMMARY_STOPPED, 5),
              f"the compact form shows over the raised application: {summary_colour(form)}")
        buttons = wait_until(lambda: (lambda b: b if len(b) == 5 else None)(compact_buttons(form)), 5)
        check(buttons, f"five buttons on the compact form: {compact_buttons(form)}")
        if not buttons:
            return
        START_STOP, ZERO_POINT_BUTTON, SAMPLE, RECORD, EXPAND = range(5)

        def press(index):
            """Clicks one of the five, found anew: the form grows and shrinks with its first line."""
            found = wait_until(lambda: (lambda b: b if len(b) == 5 else None)(compact_buttons(form)), 5)
            check(found, f"five buttons on the compact form: {compact_buttons(form)}")
            if found:
                click(*found[index])

        # 开始监控: the watch runs and zeroes a blank page; the application keeps the keyboard.
        press(START_STOP)
        check(wait_until(lambda: summary_colour(form) == SUMMARY_WATCHING, 5),
              f"开始监控 on the compact form starts the watch: {summary_colour(form)}")
        check(application.focused(), "the application keeps the focus")
        check(not windows_titled_like(STRIP_TITLE), "the compact form shows the watch; no strip besides it")
        fixture.show("tinted 0")
        check(wait_clicks(fixture, 1, 6), "a blank page is zeroed")
        fixture.show("written")
        # 设为空白样本: the region as it shows now.
        before = len(program.lines())
        press(SAMPLE)
        check(program.wait_for_line(lambda line: line.startswith("空白样本: 已设置"), start=before, timeout=10),
              f"设为空白样本 takes the sample: {program.lines()[before:]}")
        # 查看记录: the record with its one zero.
        press(RECORD)
        shown = wait_until(lambda: windows_named(RECORD_TITLE.format(1)), 10)
        check(shown, "查看记录 opens the record")
        if shown:
            xdotool("windowclose", shown[0], check_rc=False)
        # 0分位置: the picker; Escape keeps the old point.
        before = len(program.lines())
        press(ZERO_POINT_BUTTON)
        check(program.wait_for_line("请点击屏幕上的0分位置...", start=before), "0分位置 opens the picker")
        wait_for_overlay(None)
        xdotool("key", "Escape")
        check(wait_until(lambda: windows_named(COMPACT_TITLE), 10), "the compact form comes back after the picker")
        # 停止监控.
        press(START_STOP)
        check(wait_until(lambda: summary_colour(form) == SUMMARY_STOPPED, 5),
              f"停止监控 on the compact form stops the watch: {summary_colour(form)}")
        # 展开: the full window again, as it was.
        press(EXPAND)
        check(wait_until(lambda: windows_named(CONTROL_TITLE) and not windows_named(COMPACT_TITLE), 5),
              "展开 brings the full window back")
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")
    finally:
        program.cleanup()
        application.close()


def strip_frame():
    found = windows_titled_like(STRIP_TITLE)
    return frame_geometry(found[0]) if found else None


def long_status_in_each_corner(exe):
    """A held pause key puts a message of several lines on the strip; wherever the region and the point leave it
    room, the whole strip is on the screen and clear of both."""
    cases = [
        # (corner it must take, region, point)
        ("bottom right", (100, 100, 400, 300), (600, 500)),
        ("bottom left", (700, 500, 580, 524), (900, 700)),
        ("top right", (0, 400, 1280, 624), (600, 700)),
        ("top left", (0, 400, 1280, 624), (1200, 40)),
    ]
    held = KeyHeldElsewhere("Pause")
    try:
        for corner, region, point in cases:
            program, window = start(exe, region, dict(SETTINGS, ZERO_SCORE_POSITION=list(point)))
            try:
                buttons = place_control_window(window)
                click(*buttons[0])
                framed = wait_until(lambda: (lambda f: f if f and f[3] > 60 else None)(strip_frame()), 10)
                check(framed, f"{corner}: the strip shows the held key's message on several lines: {strip_frame()}")
                if not framed:
                    continue
                x, y, width, height = framed
                on_screen = x >= 0 and y >= 0 and x + width <= SCREEN[2] and y + height <= SCREEN[3]
                check(on_screen, f"{corner}: the whole strip {framed} is on the screen")
                check(not rectangles_meet(framed, region) and not rectangles_meet(framed, (*point, 1, 1)),
                      f"{corner}: the strip {framed} leaves the region {region} and the point {point} clear")
                at_right = x + width >= SCREEN[2] - 2
                at_bottom = y + height >= SCREEN[3] - 2
                check((at_bottom, at_right) == ("bottom" in corner, "right" in corner),
                      f"{corner}: the strip sits in its corner: {framed}")
                # The held key's message, or what the watch says of the bare desktop since.
                title = window_title(windows_titled_like(STRIP_TITLE)[0])
                check(len(title.split(" - ")) >= 4, f"{corner}: it carries a message: {title}")
            finally:
                program.cleanup()
    finally:
        held.close()


def full_screen_region(exe):
    """A region as large as the screen: the strip has no room, hides, and the window says so, once."""
    program, window = start(exe, SCREEN)
    try:
        buttons = place_control_window(window)
        calm = window_image(window)
        click(*buttons[0])
        check(wait_until(lambda: status_text_pixels(window, calm) > 100, 5),
              "the control window shows a status line")
        notice = program.wait_for_line(lambda line: line.startswith("状态条在任何显示器上都没有"), timeout=10)
        check(notice, f"it says that the strip has no room: {program.lines()}")
        check(not windows_titled_like(STRIP_TITLE), "no strip over the region")
        # Stopped and started again over the same region: nothing new to say.
        click(*buttons[1])
        click(*buttons[0])
        check(wait_until(lambda: button_states(window)[:2] == [False, True], 5),
              f"watching again: {button_states(window)}")
        check(not windows_titled_like(STRIP_TITLE), "still no strip")
        check(sum(1 for line in program.lines() if line.startswith("状态条在任何显示器上都没有")) == 1,
              f"said once: {program.lines()}")
        check(not [line for line in program.lines("stderr") if "状态条遮住" in line],
              "the guard never waits for the strip")
    finally:
        program.cleanup()


NO_ROOM = "状态条在任何显示器上都没有"


def full_screen_page_zeroed(exe, fixture_exe):
    """A marking application that fills the screen, framed whole. Its own score button and text always show in
    such a region, so a blank page there is only told by a blank sample. With the control window over the page the
    guard holds the zero back and says why; minimized, it covers nothing, and each blank page then gets one zero,
    a written one none. The strip has no room the whole time and is never shown; the window said so once."""
    fixture = Fixture(fixture_exe, page=SCREEN, managed=True, inside=True)
    program = None
    try:
        fixture.show("scan 1")
        program, window = start(exe, SCREEN, dict(SHIPPED, ZERO_SCORE_POSITION=list(ZERO_POINT)))
        buttons = place_control_window(window)
        # The sample is taken of the page alone: the program steps its own windows aside for it.
        set_at, _, _ = sample_buttons(window)
        before = len(program.lines())
        click(*set_at)
        check(program.wait_for_line(lambda line: line.startswith("空白样本: 已设置"), start=before, timeout=20),
              f"设为空白样本 takes the sample: {program.lines()[before:]}")

        fixture.show("written")
        click(*buttons[0])
        check(wait_until(lambda: button_states(window)[:2] == [False, True], 10),
              f"the watch runs: {button_states(window)}")
        check(program.wait_for_line(lambda line: line.startswith(NO_ROOM), timeout=20),
              f"the window says that the strip has no room: {program.lines()}")
        # The control window lies over the region: a blank page waits, and the status says what to move.
        fixture.show("scan 2")
        covered = program.wait_for_line(lambda line: "本程序的控制窗口遮住" in line, stream="stderr", timeout=30)
        check(covered, f"the guard names the control window over the region: {program.lines('stderr')}")
        check(not fixture.click_records, f"no zero while it covers the region: {fixture.click_records}")

        # Minimized, it covers nothing.
        xdotool("windowminimize", window, check_rc=False)
        check(wait_until(lambda: str(window) not in xdotool("search", "--onlyvisible", "--name", CONTROL_TITLE,
                                                              check_rc=False).split(), 20),
              "the control window is minimized")
        check(wait_until(lambda: len(fixture.click_records) >= 1, 30),
              f"the blank page is zeroed once the window is out of the way: {program.lines('stderr')[-5:]}")
        # Blank scans of the sample's paper stock with fresh sensor noise each; a written page between blank ones,
        # and two blank pages in a row.
        pages = ["written 3", "scan 3", "scan 4", "written 5", "scan 5", "written"]
        blanks = 1
        for page in pages:
            fixture.show(page)
            if page.startswith("scan"):
                blanks += 1
                check(wait_until(lambda: len(fixture.click_records) >= blanks, 30),
                      f"{page} is zeroed: {fixture.click_records} {program.lines('stderr')[-5:]}")
        # One more blank page: its zero shows that the watch looked at the last written page too.
        fixture.show("scan 6")
        blanks += 1
        check(wait_until(lambda: len(fixture.click_records) >= blanks, 30), f"scan 6 is zeroed: {fixture.click_records}")
        fixture.show("written")
        kinds = [record.kind for record in fixture.click_records]
        check(kinds == ["scan"] * blanks, f"one zero for each of the {blanks} blank pages, none on a written one: "
                                           f"{fixture.click_records}")
        check(all((record.x, record.y) == ZERO_POINT for record in fixture.click_records),
              f"every zero on the point: {fixture.click_records}")
        check(not windows_titled_like(STRIP_TITLE), "no strip over the region")
        check(sum(1 for line in program.lines() if line.startswith(NO_ROOM)) == 1, f"said once: {program.lines()}")
        check(not [line for line in program.lines("stderr") if "状态条遮住" in line],
              "the guard never waits for the strip")
    finally:
        if program:
            program.cleanup()
        fixture.stop()


def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2])
    try:
        compact_form_over_the_application(exe, fixture)
    finally:
        fixture.stop()
    long_status_in_each_corner(exe)
    full_screen_region(exe)
    full_screen_page_zeroed(exe, sys.argv[2])
    finish()


if __name__ == "__main__":
    main()
