"""The overlays' ways out (the window manager's close, Alt+F4, Escape, the control window closing
beneath an overlay) and the overlays on a desktop of two monitors: covered, framed and picked on
either, the hint on the one under the pointer, with and without a compositor and at a scale of 2."""


from bwtest import (CONTROL_TITLE, INVALID_REGION_LINE, REGION_TITLE, ask_window_manager_to_close, check, click,
                    exe_from_args, finish, frame_region, input_held_by_another_client, move, pixel,
                    place_control_window, PrivateDisplay, Program, screenshot, set_monitors, set_root_colour,
                    wait_for_overlay, wait_for_window, wait_until, wait_window_gone, window_geometry, windows_named,
                    xdotool)

SETTINGS = {"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 1, "ZERO_SCORE_POSITION": [12, 34]}
OPACITY = 0.3
ROOT = (32, 64, 96)
# The primary monitor at the left, a smaller one at its right, top edges aligned.
MONITORS = [(0, 0, 1280, 1024), (1280, 0, 1024, 768)]
DESKTOP = "2304x1024x24"
# Room for the control window at twice the size.
LARGE_MONITORS = [(0, 0, 1600, 1200), (1600, 0, 1600, 1200)]
LARGE_DESKTOP = "3200x1200x24"


def lines_starting(program, prefix):
    return [line for line in program.lines() if line.startswith(prefix)]


def start_to_control_window(exe, region, control_at, settings=SETTINGS):
    program = Program(exe, settings=settings)
    frame_region(program, *region)
    window = wait_for_window(CONTROL_TITLE)
    return program, window, place_control_window(window, *control_at)


def blend(under, tint=(239, 239, 239)):
    return tuple((1 - OPACITY) * u + OPACITY * t for u, t in zip(under, tint))


def near(got, expected, tolerance=4):
    return all(abs(g - e) <= tolerance for g, e in zip(got, expected))


def dark_pixels(shot, area):
    """How many pixels of the area are as dark as the hint's background."""
    x0, y0, w, h = area
    return sum(1 for y in range(y0, y0 + h, 2) for x in range(x0, x0 + w, 2)
               if max(pixel(shot, x, y)) < 70)


def ways_out(exe):
    """Leaving each overlay without an answer."""
    settings_bytes = None

    # The window manager closes the start-up overlay: the program ends quietly.
    for name, close in (("window manager's close", ask_window_manager_to_close),
                        ("Alt+F4", lambda _: xdotool("key", "alt+F4"))):
        program = Program(exe, settings=SETTINGS)
        try:
            settings_bytes = program.settings_bytes()
            overlay = wait_for_overlay()
            close(overlay)
            status = program.wait_exit(10)
            check(status == 0, f"start-up overlay, {name}: the program ends with status 0, got {status}")
            check(not program.lines(), f"start-up overlay, {name}: nothing on stdout: {program.lines()}")
            check(not program.lines("stderr"), f"start-up overlay, {name}: nothing on stderr: "
                                               f"{program.lines('stderr')}")
            check(program.settings_bytes() == settings_bytes, f"start-up overlay, {name}: the settings stay")
        finally:
            program.cleanup()

    program, window, buttons = start_to_control_window(exe, (200, 150, 520, 390), (850, 300))
    try:
        settings_bytes = program.settings_bytes()
        # The window manager closes the re-select overlay: the region stays, nothing is printed.
        for name, close in (("window manager's close", ask_window_manager_to_close),
                            ("Alt+F4", lambda _: xdotool("key", "alt+F4"))):
            click(*buttons[2])
            overlay = wait_for_overlay()
            close(overlay)
            check(wait_window_gone(overlay), f"re-select overlay, {name}: the overlay closes")
            check(not lines_starting(program, "新的监控区域") and INVALID_REGION_LINE not in program.lines(),
                  f"re-select overlay, {name}: nothing printed: {program.lines()}")
            check(program.process.poll() is None and windows_named(CONTROL_TITLE),
                  f"re-select overlay, {name}: the control window stays")
        # The button still works afterwards.
        click(*buttons[2])
        frame_region(program, 640, 480, 700, 530)
        line = program.wait_for_line(lambda l: l.startswith("新的监控区域"))
        check(line == "新的监控区域: (640, 480, 60, 50)", f"re-selection after the closes: {line!r}")

        # Escape on the picker cancels the pick; the button works again afterwards.
        for key in ("Escape", "alt+F4"):
            started = len(program.lines())
            click(*buttons[3])
            program.wait_for_line("请点击屏幕上的0分位置...", start=started)
            wait_for_overlay(None)
            xdotool("key", key)
            check(wait_until(lambda: not input_held_by_another_client()), f"picker, {key}: the picker closes")
            check(not lines_starting(program, "0分坐标已设置为"), f"picker, {key}: no point set: {program.lines()}")
            check(program.settings_bytes() == settings_bytes, f"picker, {key}: the settings stay")
        started = len(program.lines())
        click(*buttons[3])
        program.wait_for_line("请点击屏幕上的0分位置...", start=started)
        wait_for_overlay(None)
        click(523, 417)
        line = program.wait_for_line(lambda l: l.startswith("0分坐标已设置为"), start=started)
        check(line == "0分坐标已设置为: (523, 417)", f"a pick after the cancels: {line!r}")

        # The control window closed beneath an open overlay ends the program, with no fresh overlays.
        click(*buttons[2])
        wait_for_overlay()
        before = len(program.lines())
        ask_window_manager_to_close(window)
        status = program.wait_exit(10)
        check(status == 0, f"closing the control window under an overlay ends the program with 0: {status}")
        check(INVALID_REGION_LINE not in program.lines()[before:],
              f"no fresh overlay after the control window closed: {program.lines()[before:]}")
    finally:
        program.cleanup()


def two_monitors(exe, name, monitors, env):
    """Both monitors covered; the hint on the one under the pointer; a drag and a pick on the second
    one are shown there and give its physical pixels."""
    second = monitors[1]
    set_root_colour(ROOT)
    # Start-up with the pointer on the second monitor.
    move(second[0] + 500, second[1] + 600)
    # A compositor paints the root its own way: what lies beneath is read, not assumed.
    bare = screenshot()
    program = Program(exe, settings=SETTINGS, env=env)
    try:
        wait_for_overlay()
        panes = sorted(window_geometry(w) for w in windows_named(REGION_TITLE))
        check(panes == sorted(monitors), f"{name}: one overlay window on each monitor: {panes}")
        shot = screenshot()
        for i, (x, y, w, h) in enumerate(monitors):
            at = (x + w - 60, y + h - 60)
            sample = pixel(shot, *at)
            check(near(sample, blend(pixel(bare, *at))),
                  f"{name}: monitor {i} shows the screen under the tint: {sample} over {pixel(bare, *at)}")
        top_band = lambda m: (m[0], m[1], m[2], 220)  # noqa: E731
        check(dark_pixels(shot, top_band(second)) > 2000 and dark_pixels(shot, top_band(monitors[0])) == 0,
              f"{name}: the hint is on the monitor under the pointer only "
              f"({dark_pixels(shot, top_band(second))} dark pixels there, "
              f"{dark_pixels(shot, top_band(monitors[0]))} on the other)")

        # A drag on the second monitor, held: the band shows there, red on the tint.
        x1, y1, x2, y2 = second[0] + 100, second[1] + 300, second[0] + 300, second[1] + 500
        move(x1, y1)
        xdotool("mousedown", 1)
        move((x1 + x2) // 2, (y1 + y2) // 2)
        move(x2, y2)

        def band_shown():
            shot = screenshot()
            red = [pixel(shot, (x1 + x2) // 2, y1), pixel(shot, x1, (y1 + y2) // 2), pixel(shot, x2, (y1 + y2) // 2)]
            return shot if all(p[0] > 200 and p[1] < 60 and p[2] < 60 for p in red) else None
        shot = wait_until(band_shown)
        check(shot is not None, f"{name}: the red band shows on the second monitor")
        if shot:
            at = ((x1 + x2) // 2, (y1 + y2) // 2)
            inside = pixel(shot, *at)
            check(near(inside, blend(pixel(bare, *at))), f"{name}: inside the band the tint shows: {inside}")
        xdotool("mouseup", 1)
        window = wait_for_window(CONTROL_TITLE)
        buttons = place_control_window(window, second[0] + 500, second[1] + 120)

        # The region framed there is in physical pixels of the desktop.
        started = len(program.lines())
        click(*buttons[2])
        frame_region(program, x1, y1, x2, y2)
        line = program.wait_for_line(lambda l: l.startswith("新的监控区域"), start=started)
        check(line == "新的监控区域: (%d, %d, 200, 200)" % (x1, y1), f"{name}: region on the second monitor: {line!r}")

        # A pick on the second monitor gives its point.
        point = (second[0] + 900, second[1] + 700)
        started = len(program.lines())
        click(*buttons[3])
        program.wait_for_line("请点击屏幕上的0分位置...", start=started)
        wait_for_overlay(None)
        click(*point)
        line = program.wait_for_line(lambda l: l.startswith("0分坐标已设置为"), start=started)
        check(line == "0分坐标已设置为: (%d, %d)" % point, f"{name}: point on the second monitor: {line!r}")
        check(not program.lines("stderr"), f"{name}: nothing on stderr: {program.lines('stderr')}")
    finally:
        program.cleanup()


def main():
    exe = exe_from_args()

    print("-- ways out", flush=True)
    display = PrivateDisplay()
    try:
        ways_out(exe)
    finally:
        display.close()

    for name, desktop, monitors, compositor, env in (
            ("without a compositor", DESKTOP, MONITORS, False, {}),
            ("with a compositor", DESKTOP, MONITORS, True, {}),
            ("at QT_SCALE_FACTOR=2", LARGE_DESKTOP, LARGE_MONITORS, False, {"QT_SCALE_FACTOR": "2"})):
        print("-- two monitors, " + name, flush=True)
        display = PrivateDisplay(screens=(desktop,), compositor=compositor)
        try:
            set_monitors(monitors)
            two_monitors(exe, name, monitors, env)
        finally:
            display.close()
    finish()


if __name__ == "__main__":
    main()
