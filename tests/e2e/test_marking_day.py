"""A marking day: the control window opens clear of the page, the status strip stays above a maximized
application, the pause key works from any window, and every zero is kept in a record that can be saved."""

import csv
import glob
import io
import os
import shutil
import subprocess
import sys
import tempfile

from bwtest import (CONTROL_TITLE, STRIP_TITLE, KeyHeldElsewhere, MaximizedWindow, Program, check, click, drag,
                    client_geometry, exe_from_args, finish, frame_geometry, frame_region, pixel, rectangles_meet,
                    screenshot, secondary_button_centres, locate_buttons, place_control_window, user_pause, wait_for_overlay,
                    wait_for_window, wait_until, window_geometry, window_title, windows_named, windows_titled_like,
                    xdotool)
from fixtures import Fixture, PAGE, ZERO_POINT, wait_clicks

SETTINGS = {"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 0.2, "ZERO_SCORE_POSITION": list(ZERO_POINT)}
# Framed inside the page, so that only the page is watched.
REGION = (PAGE[0] + 10, PAGE[1] + 10, PAGE[2] - 20, PAGE[3] - 20)
STRIP_GREEN = (0x2E, 0x7D, 0x32)
STRIP_RED = (0xC6, 0x28, 0x28)
STRIP_PAUSED = (0x45, 0x5A, 0x64)
RECORD_TITLE = "空白卷记录（共 {} 张）"
FOLDER_DIALOG_TITLE = "选择保存空白卷记录的文件夹"
SAVED_TITLE = "试卷空白监控系统 - 记录已保存"
# The fixture's blank papers as the watch sees them in gray (0.299 R + 0.587 G + 0.114 B).
TINT_GRAY = {0: 255, 1: 232, 2: 255}


def gray(rgb):
    return round(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2])


def start(exe, region=REGION, settings=SETTINGS, **kwargs):
    program = Program(exe, settings=settings, **kwargs)
    frame_region(program, region[0], region[1], region[0] + region[2], region[1] + region[3])
    return program, wait_for_window(CONTROL_TITLE)


def strip_window():
    found = windows_titled_like(STRIP_TITLE)
    return found[0] if found else None


def strip_share(colour, shot=None):
    """The share of the strip's pixels (on the screen, whatever covers it) in the given colour."""
    window = strip_window()
    if window is None:
        return 0.0
    x, y, width, height = client_geometry(window)
    shot = shot or screenshot()
    samples = [pixel(shot, xx, yy) for yy in range(y, y + height, 2) for xx in range(x, x + width, 2)]
    return sum(1 for c in samples if c == colour) / max(1, len(samples))


def strip_pixels():
    x, y, width, height = client_geometry(strip_window())
    shot = screenshot()
    return [pixel(shot, xx, yy) for yy in range(y, y + height) for xx in range(x, x + width)]


def press_pause():
    xdotool("key", "Pause")


def opens_clear_of_the_region(exe):
    """Wherever the region lies, the control window opens beside it, its frame over neither the region nor the
    zero point."""
    for region in (REGION, (700, 60, 500, 400), (0, 0, 800, 450)):
        program, window = start(exe, region=region)
        try:
            def clear():
                frame = frame_geometry(window)
                point = (ZERO_POINT[0], ZERO_POINT[1], 1, 1)
                return not rectangles_meet(frame, region) and not rectangles_meet(frame, point)
            check(wait_until(clear, 5), f"the control window {frame_geometry(window)} opens clear of the region "
                                        f"{region} and the point {ZERO_POINT}")
        finally:
            program.cleanup()


def picker_hint_dodges(exe, fixture):
    """The picker's hint moves away from the pointer that comes near it."""
    program, window = start(exe)
    try:
        buttons = wait_until(lambda: (lambda r: r if len(r) == 4 else None)(locate_buttons(window)), 10)
        wx, wy, width, _ = window_geometry(window)
        click(wx + width // 2, wy + buttons[3])
        wait_for_overlay(None)

        def hint_rows():
            """Rows of the screen's middle column that show the hint's dark box."""
            shot = screenshot()
            return [yy for yy in range(0, shot[1], 2) if max(pixel(shot, shot[0] // 2, yy)) < 70]

        rows = wait_until(hint_rows, 5)
        check(rows and rows[0] < 512, f"the hint shows at the top first: rows {rows[:1]}..{rows[-1:]}")
        if rows:
            # Onto the hint, where the marking application might have its 0分 button.
            xdotool("mousemove", "--sync", 640, (rows[0] + rows[-1]) // 2)
            xdotool("mousemove", "--sync", 641, (rows[0] + rows[-1]) // 2)
            moved = wait_until(lambda: (lambda r: r if r and r[0] > 512 else None)(hint_rows()), 5)
            check(moved, f"the hint moved away from the pointer: rows now {hint_rows()[:1]}")
        xdotool("key", "Escape")
    finally:
        program.cleanup()


OUTLINE_BLUE = (0x15, 0x65, 0xC0)


def outline_share(shot, region):
    """The share of the region's top and left edges (give or take two pixels) drawn in the outline's blue."""
    x, y, width, height = region
    top = sum(1 for xx in range(x, x + width)
              if any(pixel(shot, xx, yy) == OUTLINE_BLUE for yy in range(y - 2, y + 3)))
    left = sum(1 for yy in range(y, y + height)
               if any(pixel(shot, xx, yy) == OUTLINE_BLUE for xx in range(x - 2, x + 3)))
    return (top + left) / (width + height)


def reselect_outlines_the_region(exe):
    """Re-selecting shows the region in use as an outline, and after a new framing the new one."""
    # Clear of the stand-in's page and button, which stay above every overlay.
    first = (550, 50, 400, 250)
    program, window = start(exe, region=first)
    try:
        # Out of the way of the new region; the overlays lie above it anyway.
        reselect_at = place_control_window(window)[2]
        click(*reselect_at)
        wait_for_overlay()
        share = wait_until(lambda: (lambda v: v if v > 0.3 else None)(outline_share(screenshot(), first)), 5)
        check(share, f"the overlay outlines the region in use: {outline_share(screenshot(), first):.2f}")
        inner = (first[0] + 40, first[1] + 40, first[2] - 80, first[3] - 80)
        check(outline_share(screenshot(), inner) == 0, "only its edges are drawn")
        new = (150, 600, 300, 200)
        drag(new[0], new[1], new[0] + new[2], new[1] + new[3])
        check(program.wait_for_line(f"新的监控区域: ({new[0]}, {new[1]}, {new[2]}, {new[3]})"),
              "the new region is printed")
        click(*reselect_at)
        wait_for_overlay()
        check(wait_until(lambda: outline_share(screenshot(), new) > 0.3, 5),
              f"the next re-select outlines the new region: {outline_share(screenshot(), new):.2f}")
        check(outline_share(screenshot(), first) == 0, "and no longer the old one")
        xdotool("key", "alt+F4")
    finally:
        program.cleanup()


def key_held_elsewhere_is_reported(exe):
    """A pause key another program holds: the window and, once watching, the strip say so, in red. Once that
    program quits, the key is taken within a few seconds, the notice goes, and the key acts."""
    held = KeyHeldElsewhere("Pause")
    program = None
    try:
        program, window = start(exe)
        buttons = wait_until(lambda: (lambda r: r if len(r) == 4 else None)(locate_buttons(window)), 10)
        wx, wy, width, _ = window_geometry(window)
        click(wx + width // 2, wy + buttons[0])
        check(wait_until(lambda: strip_window() and "已被其他程序占用" in window_title(strip_window()), 5),
              f"the strip says the key is held: {window_title(strip_window()) if strip_window() else None}")
        check(wait_until(lambda: strip_share(STRIP_RED) > 0.5, 5),
              f"the strip is red while that stands: {strip_share(STRIP_RED):.2f}")
        held.close()
        held = None
        check(wait_until(lambda: strip_window() and "已被其他程序占用" not in window_title(strip_window()), 10),
              f"the other program quit: the notice goes: {window_title(strip_window()) if strip_window() else None}")
        before = window_title(strip_window()) if strip_window() else None
        press_pause()
        check(wait_until(lambda: strip_window() is None or window_title(strip_window()) != before, 5),
              "and the key acts on the watch")
    finally:
        if program:
            program.cleanup()
        if held:
            held.close()


def read_png_gray(path):
    """(width, height, gray bytes) of an image file."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout
    width, height = (int(v) for v in size.split())
    data = subprocess.run(["convert", path, "-depth", "8", "gray:-"], capture_output=True, check=True).stdout
    return width, height, data


# Over 80 lines: one marking day acted out in order; each step needs the state the last one left.
def a_marking_day(exe, fixture):
    out_folder = tempfile.mkdtemp(prefix="blankwatch-record-")
    fixture.show("written")
    program, window = start(exe)
    application = None
    try:
        # Watched pages below, as the fixture shows them; the zeros each one should get.
        control = frame_geometry(window)
        application = MaximizedWindow()
        shot = screenshot()
        covered = pixel(shot, control[0] + control[2] // 2, control[1] + control[3] // 2) == (0x80, 0x80, 0x80)
        check(covered, "the maximized application covers the control window")
        check(strip_window() is None, "no strip while the watch is stopped")

        # The pause key starts the watch while the application keeps the focus.
        press_pause()
        check(wait_until(strip_window, 5), "the pause key starts the watch: the strip shows")
        check(application.focused(), "the application keeps the focus")
        strip = strip_window()
        strip_frame = frame_geometry(strip)
        check(not rectangles_meet(strip_frame, REGION) and
              not rectangles_meet(strip_frame, (ZERO_POINT[0], ZERO_POINT[1], 1, 1)),
              f"the strip {strip_frame} stands clear of the region and the point")
        check(wait_until(lambda: strip_share(STRIP_GREEN) > 0.5, 5),
              f"the strip is on top of the maximized application: {strip_share(STRIP_GREEN):.2f} green")
        check("空白卷数量: 0" in window_title(strip), f"the strip shows the count: {window_title(strip)}")
        before = strip_pixels()

        zeros = []  # the gray of each zeroed page, in order
        for seed in (0, 1, 2):
            fixture.show(f"tinted {seed}")
            zeros.append(TINT_GRAY[seed])
            check(wait_clicks(fixture, len(zeros), 6), f"blank page {len(zeros)} is zeroed")
            check(wait_until(lambda: f"空白卷数量: {len(zeros)}" in window_title(strip), 5),
                  f"the strip counts it: {window_title(strip)}")
        check(strip_pixels() != before, "the strip's picture changed with the count")
        check(strip_share(STRIP_GREEN) > 0.5, "the strip is still on top")
        fixture.show("written")

        # A click on the strip brings the control window up over the application.
        sx, sy, sw, sh = client_geometry(strip)
        click(sx + sw // 2, sy + sh // 2)
        check(wait_until(lambda: xdotool("getactivewindow", check_rc=False).strip() == str(window), 5),
              "a click on the strip activates the control window")
        check(wait_until(lambda: pixel(screenshot(), control[0] + control[2] // 2,
                                       control[1] + control[3] // 2) != (0x80, 0x80, 0x80), 5),
              "the control window shows over the application")
        application.raise_and_focus()

        # The key again pauses the watch: the strip stays, says so in a colour of its own, and the next blank
        # page gets no zero.
        press_pause()
        check(wait_until(lambda: strip_window() and "已暂停" in window_title(strip_window()), 5),
              f"the pause key pauses the watch: {window_title(strip_window()) if strip_window() else None}")
        check(wait_until(lambda: strip_share(STRIP_PAUSED) > 0.5, 5),
              f"the paused strip has its own colour: {strip_share(STRIP_PAUSED):.2f}")
        check(strip_window() and "空白卷数量: 3" in window_title(strip_window()) and
              "今天共 3 张" in window_title(strip_window()),
              f"the paused strip keeps the count and the day's total: {window_title(strip_window())}")
        check(program.wait_for_line("监控已暂停"), "the pause is printed")
        fixture.show("tinted 0")
        clicks = len(fixture.clicks)
        user_pause(1.5)
        check(len(fixture.clicks) == clicks, f"no zero while paused: {len(fixture.clicks) - clicks}")
        check(application.focused(), "the application still has the focus")
        # And resumes it: the page now gets its zero, and the run's count goes on.
        press_pause()
        zeros.append(TINT_GRAY[0])
        check(wait_clicks(fixture, len(zeros), 6), "after the key, the watch zeroes the page")
        check(wait_until(lambda: strip_window() and "空白卷数量: 4" in window_title(strip_window()) and
                         "今天共 4 张" in window_title(strip_window()) and
                         "已暂停" not in window_title(strip_window()), 5),
              f"the resumed watch counts on: {window_title(strip_window()) if strip_window() else None}")
        check(wait_until(lambda: strip_share(STRIP_GREEN) > 0.5, 5), "and the strip is green again")
        press_pause()
        check(wait_until(lambda: strip_window() and "已暂停" in window_title(strip_window()), 5), "paused again")
        application.close()
        application = None

        # The record lists every zero.
        xdotool("windowactivate", "--sync", window, check_rc=False)
        rows = wait_until(lambda: (lambda r: r if len(r) >= 3 else None)(secondary_button_centres(window)), 5)
        check(rows, f"the record buttons are found: {secondary_button_centres(window)}")
        # The record's pair is the last but one, above the examples'.
        record_at, save_at = rows[-2]
        click(*record_at)
        record_window = wait_until(lambda: windows_named(RECORD_TITLE.format(len(zeros))), 5)
        check(record_window, f"the record lists {len(zeros)} zeros")
        if record_window:
            check(not rectangles_meet(frame_geometry(record_window[0]), REGION),
                  f"the record {frame_geometry(record_window[0])} opens clear of the region")
            xdotool("windowclose", record_window[0], check_rc=False)

        # Saved into a folder of its own inside the one picked.
        click(*save_at)
        dialog = wait_until(lambda: windows_named(FOLDER_DIALOG_TITLE), 10)
        check(dialog, "the folder dialog opens")
        if dialog:
            xdotool("windowactivate", "--sync", dialog[0], check_rc=False)
            xdotool("key", "ctrl+a")
            xdotool("type", out_folder)
            xdotool("key", "Return")
        # A folder still being written ends in "_未完成".
        saved = wait_until(lambda: [p for p in glob.glob(os.path.join(out_folder, "空白卷记录_*", "空白卷记录.csv"))
                                    if "_未完成" not in p], 10)
        check(saved, f"the record is saved: {os.listdir(out_folder)}")
        check(wait_until(lambda: windows_named(SAVED_TITLE), 5), "the save is confirmed")
        if saved:
            check_saved_record(os.path.dirname(saved[0]), zeros)
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")
    finally:
        if application:
            application.close()
        program.cleanup()
        shutil.rmtree(out_folder, ignore_errors=True)


def check_saved_record(folder, zeros):
    with open(os.path.join(folder, "空白卷记录.csv"), "rb") as f:
        data = f.read()
    check(data.startswith(b"\xef\xbb\xbf"), "the CSV starts with a UTF-8 byte-order mark, for Excel")
    rows = list(csv.reader(io.StringIO(data[3:].decode("utf-8"))))
    header = ["第几次监控", "空白卷序号", "时间", "区域X", "区域Y", "区域宽", "区域高", "0分X", "0分Y", "图像文件", "空白样本"]
    check(rows[:1] == [header], f"the CSV's header: {rows[:1]}")
    entries = rows[1:]
    check(len(entries) == len(zeros), f"one row per zero: {len(entries)} for {len(zeros)}")
    # A pause is no new run: one run, numbered on.
    expected_numbers = [["1", "1"], ["1", "2"], ["1", "3"], ["1", "4"]]
    check([e[:2] for e in entries] == expected_numbers, f"runs and numbers: {[e[:2] for e in entries]}")
    times = [e[2] for e in entries]
    check(all(len(t) == 19 and t[4] == "-" and t[13] == ":" for t in times) and times == sorted(times),
          f"times, in order: {times}")
    for entry, expected_gray in zip(entries, zeros):
        check(entry[3:9] == [str(v) for v in (*REGION, *ZERO_POINT)], f"region and point of a zero: {entry[3:9]}")
        check(entry[10] == "无", f"a zero judged without a blank sample says so: {entry[10]!r}")
        path = os.path.join(folder, entry[9])
        if not check(os.path.isfile(path), f"the row's image exists: {entry[9]}"):
            continue
        width, height, pixels = read_png_gray(path)
        # Smaller than the thumbnail's bound, the frame is kept at its own size.
        check((width, height) == REGION[2:], f"{entry[9]} is the judged frame's size: {width}x{height}")
        # The stand-in's scans carry sensor noise of a level around the page's gray; the record may flatten it.
        mean = sum(pixels) / len(pixels)
        check(abs(mean - expected_gray) <= 1.5 and min(pixels) >= expected_gray - 8 and max(pixels) <= expected_gray + 8,
              f"{entry[9]} shows the zeroed page (gray {expected_gray}): {min(pixels)}..{max(pixels)}, mean {mean:.1f}")
    pngs = sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "*.png")))
    check(pngs == sorted(e[9] for e in entries), f"one image per zero: {pngs}")


def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2])
    try:
        opens_clear_of_the_region(exe)
        picker_hint_dodges(exe, fixture)
        reselect_outlines_the_region(exe)
        key_held_elsewhere_is_reported(exe)
        a_marking_day(exe, fixture)
    finally:
        fixture.stop()
    finish()


if __name__ == "__main__":
    main()
