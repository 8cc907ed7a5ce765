"""Start-up framing, the control window's look and re-selection, on a real X server."""

import time

from bwtest import (CONTROL_TITLE, INVALID_REGION_LINE, REGION_TITLE, Program, check, click, close_window,
                    drag, exe_from_args, finish, frame_region, hex_colour, locate_buttons, move, pixel,
                    screenshot, wait_for_overlay, wait_for_window, wait_until, wait_window_gone, window_geometry,
                    windows_named, xdotool)

SETTINGS = {"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 1, "ZERO_SCORE_POSITION": [12, 34]}


# Over 80 lines: one session acted out in order; each step needs the state the last one left.
def main():
    exe = exe_from_args()
    program = Program(exe, settings=SETTINGS)
    try:
        # A click without movement: message and a fresh overlay.
        first = wait_for_overlay()
        check(window_geometry(first)[2:] == (1280, 1024), f"overlay covers the screen: {window_geometry(first)}")
        click(500, 500)
        check(program.wait_for_line(INVALID_REGION_LINE) is not None, "click without movement prints the message")
        second = wait_for_window(REGION_TITLE)
        check(second != first or len(program.lines()) == 1, "a fresh overlay follows")

        # Escape does the same.
        wait_for_overlay()
        xdotool("key", "Escape")
        check(wait_until_count(program, INVALID_REGION_LINE, 2), "Escape prints the message again")

        # A shaky click, 3 x 2 pixels, is no region: refused with the reason, and a fresh overlay follows.
        frame_region(program, 600, 600, 603, 602)
        check(wait_until_count(program, INVALID_REGION_LINE, 3), "a 3x2 drag prints the message")
        check(any("3×2" in line and "太小" in line for line in program.lines()),
              f"the reason names the size: {program.lines()}")
        wait_for_overlay()
        check(not windows_named(CONTROL_TITLE), "no control window for a 3x2 region")

        # A drag opens the control window 400 wide, at least 500 tall.
        frame_region(program, 200, 150, 520, 390)
        window = wait_for_window(CONTROL_TITLE)
        # Shown once its four buttons are painted.
        wait_until(lambda: len(locate_buttons(window)) == 4)
        geometry = window_geometry(window)
        check(geometry[2] == 400 and geometry[3] >= 500, f"control window is 400 wide, 500 or more tall: {geometry}")
        check(not [l for l in program.lines() if l.startswith("新的监控区域")], "start-up prints no region line")

        # Colours: green buttons, the hover colour under the pointer, Stop disabled and grey.
        move(geometry[0] + geometry[2] + 100, geometry[1] + geometry[3] + 100)
        rows = locate_buttons(window)
        check(len(rows) == 4, f"four buttons found on screen: {rows}")
        x = geometry[0] + 40

        def colour_of(row):
            return hex_colour(pixel(screenshot(), x, geometry[1] + rows[row]))

        wait_until(lambda: colour_of(0) == "#4caf50")
        shot = screenshot()
        start_colour = hex_colour(pixel(shot, x, geometry[1] + rows[0]))
        stop_colour = hex_colour(pixel(shot, x, geometry[1] + rows[1]))
        check(start_colour == "#4caf50", f"Start is #4CAF50: {start_colour}")
        check(stop_colour not in ("#4caf50", "#45a049", "#3e8e41"), f"disabled Stop is not green: {stop_colour}")
        move(geometry[0] + 200, geometry[1] + rows[0])
        wait_until(lambda: colour_of(0) == "#45a049")
        hover_colour = colour_of(0)
        check(hover_colour == "#45a049", f"Start under the pointer is #45a049: {hover_colour}")
        # Held down with the mouse, the button is also under the pointer: hover wins.
        xdotool("mousedown", 1)
        time.sleep(0.3)
        held_colour = hex_colour(pixel(screenshot(), x, geometry[1] + rows[0]))
        check(held_colour == "#45a049", f"Start held down with the mouse shows #45a049: {held_colour}")
        # Leaving before the release: no click, so monitoring never starts here.
        move(geometry[0] + geometry[2] + 100, geometry[1] + rows[0])
        wait_until(lambda: colour_of(0) == "#4caf50")
        xdotool("mouseup", 1)
        time.sleep(0.3)  # a click, had the release made one, would have disabled Start by now
        after = screenshot()
        check(hex_colour(pixel(after, x, geometry[1] + rows[1])) == stop_colour, "Stop still disabled")
        check(hex_colour(pixel(after, x, geometry[1] + rows[0])) == "#4caf50", "Start back to #4CAF50")

        # Re-selection prints the dragged region.
        click(geometry[0] + 200, geometry[1] + rows[2])
        frame_region(program, 640, 480, 700, 530)
        line = program.wait_for_line(lambda l: l.startswith("新的监控区域"))
        check(line == "新的监控区域: (640, 480, 60, 50)", f"re-selection line: {line!r}")
        # Dragging up and to the left frames the same rectangle.
        click(geometry[0] + 200, geometry[1] + rows[2])
        frame_region(program, 700, 530, 640, 480)
        check(wait_until_count(program, "新的监控区域: (640, 480, 60, 50)", 2), "reverse drag gives the same region")

        # Closing the window ends the process with status 0.
        close_window(window)
        status = program.wait_exit(10)
        check(status == 0, f"closing the window exits with 0: {status}")
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")
    finally:
        program.cleanup()
    finish()


def wait_until_count(program, line, count, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if program.lines().count(line) >= count:
            return True
        time.sleep(0.05)
    return False


if __name__ == "__main__":
    main()
