"""Calibration examples from the control window: the saved PNG holds exactly the region's pixels, even with the
control window over the region; names never overwrite a file; each kind first goes into a folder of its own beside
the settings, remembers the folder it went to, also at the next start; the calibration command reads the folders."""

import os
import subprocess
import sys
import tempfile

from bwtest import (CONTROL_TITLE, Program, client_geometry, crop, check, exe_from_args, finish, image_file, pixel, place_control_window,
                    frame_region, screenshot, start_framed, wait_for_window, wait_until, wait_window_gone, xdotool)
from fixtures import Fixture

REGION = (120, 120, 300, 200)  # inside the fixture's page at (100, 100, 400, 300)
SETTINGS = {"BLANK_THRESHOLD": 0.97, "CHECK_INTERVAL": 1}


def example_buttons(window):
    """Centres of "存为空白样例…" and "存为作答样例…": the lowest row of small white buttons on the grey window."""
    x, y, width, height = client_geometry(window)
    shot = screenshot()
    # Inside the left button, clear of its text and of its rounded corners' middle rows.
    column = x + int(width * 0.07)
    runs = []
    top = None
    for yy in range(y, y + height + 1):
        white = yy < y + height and pixel(shot, column, yy) == (255, 255, 255)
        if white and top is None:
            top = yy
        elif not white and top is not None:
            if yy - top > 5:
                runs.append((top + yy) // 2)
            top = None
    if not runs:
        raise RuntimeError("the control window shows no small buttons")
    return (x + int(width * 0.25), runs[-1]), (x + int(width * 0.75), runs[-1])


def over_region(window):
    """Puts the control window over the region, above the page; returns where it is."""
    xdotool("windowactivate", "--sync", window, check_rc=False)
    place_control_window(window, REGION[0] + 40, REGION[1] + 30)
    return client_geometry(window)


def save_example(program, button, title, typed_path=None):
    """Clicks an example button, answers its file dialog (accepting the suggested name, or typing a path) and
    returns the path the program reports, or None."""
    start = len(program.lines())
    xdotool("mousemove", "--sync", *button)
    xdotool("click", 1)
    dialog = wait_for_window(title)
    xdotool("windowactivate", "--sync", dialog, check_rc=False)
    if typed_path is not None:
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", "20", typed_path)
    xdotool("key", "Return")
    prefix = "已保存" + ("空白样例" if "空白" in title else "作答样例") + ": "
    line = program.wait_for_line(lambda text: text.startswith(prefix), start=start, timeout=10)
    wait_window_gone(dialog)
    return line[len(prefix):] if line else None


# Over 80 lines: one session acted out in order; each step needs the state the last one left.
def main():
    exe = exe_from_args()
    calibrate = sys.argv[3]
    # Managed, so that the control window can be stacked over its page.
    fixture = Fixture(sys.argv[2], managed=True)
    work = tempfile.mkdtemp(prefix="blankwatch-e2e-examples-")
    blank_dir = os.path.join(work, "blank pages")
    written_dir = os.path.join(work, "written pages")
    os.mkdir(blank_dir)
    os.mkdir(written_dir)
    x, y, width, height = REGION
    program = None
    try:
        fixture.show("blank")
        program, window = start_framed(exe, SETTINGS, region=(x, y, x + width, y + height))
        place_control_window(window)
        blank_pixels = crop(screenshot(), *REGION)
        # Over the region: it must be out of the picture.
        placed = over_region(window)
        left, right = example_buttons(window)

        first = save_example(program, left, "保存空白样例")
        check(first == os.path.join(program.folder, "空白卷", "blank-001.png"),
              f"the first blank example is proposed in 空白卷 beside the settings: {first}")
        check(first and image_file(first) == blank_pixels, "the blank example holds the region's pixels, without the window")
        check(wait_until(lambda: client_geometry(window)[:2] == placed[:2], 5),
              f"the window is back where it was: {client_geometry(window)} (was {placed})")
        second = save_example(program, left, "保存空白样例")
        check(second == os.path.join(program.folder, "空白卷", "blank-002.png"),
              f"the next name overwrites nothing: {second}")
        check(first and second and image_file(second) == image_file(first), "the first example is kept")

        typed = save_example(program, left, "保存空白样例", os.path.join(blank_dir, "first.png"))
        check(typed == os.path.join(blank_dir, "first.png"), f"a folder of the teacher's choice: {typed}")
        then = save_example(program, left, "保存空白样例")
        check(then == os.path.join(blank_dir, "blank-001.png"), f"the chosen folder is remembered: {then}")

        fixture.show("written")
        place_control_window(window)
        written_pixels = crop(screenshot(), *REGION)
        check(written_pixels != blank_pixels, "the written page differs from the blank one")
        over_region(window)
        proposed = save_example(program, right, "保存作答样例")
        check(proposed == os.path.join(program.folder, "作答卷", "marked-001.png"),
              f"the first written example goes to 作答卷 beside the settings, not among the blank ones: {proposed}")
        marked = save_example(program, right, "保存作答样例", os.path.join(written_dir, "marked-001.png"))
        check(marked == os.path.join(written_dir, "marked-001.png"), f"the written example where typed: {marked}")
        check(marked and image_file(marked) == written_pixels, "the written example holds the region's pixels")
        again = save_example(program, right, "保存作答样例")
        check(again == os.path.join(written_dir, "marked-002.png"),
              f"written examples keep their own folder and overwrite nothing: {again}")
        check(sorted(os.listdir(blank_dir)) == ["blank-001.png", "first.png"], f"blank folder: {os.listdir(blank_dir)}")
        blank_next = save_example(program, left, "保存空白样例")
        check(blank_next == os.path.join(blank_dir, "blank-002.png"),
              f"after a written example, the blank one is still proposed among the blank ones: {blank_next}")
        os.remove(blank_next)

        result = subprocess.run([calibrate, "--blank", blank_dir, "--marked", written_dir], cwd=program.folder,
                                capture_output=True, text=True)
        check(result.returncode == 0, f"blankwatch-calibrate reads the folders: {result.returncode} {result.stderr}")
        verdicts = {line.split("\t")[0]: line.split("\t")[-1] for line in result.stdout.splitlines() if "\t" in line}
        for path in (typed, then):
            check(verdicts.get(path) == "空白", f"{path} measured as blank: {verdicts.get(path)}")
        for path in (marked, again):
            check(verdicts.get(path) == "非空白", f"{path} measured as written: {verdicts.get(path)}")
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")

        # The next start in the same folder proposes each kind where it went last.
        folder = program.folder
        program.kill()
        program = Program(exe, folder=folder)
        frame_region(program, x, y, x + width, y + height)
        window = wait_for_window(CONTROL_TITLE)
        place_control_window(window)
        left, right = example_buttons(window)
        check(save_example(program, left, "保存空白样例") == os.path.join(blank_dir, "blank-002.png"),
              "the next start remembers the blank examples' folder")
        check(save_example(program, right, "保存作答样例") == os.path.join(written_dir, "marked-003.png"),
              "and the written examples' one")
    finally:
        if program:
            program.cleanup()
        fixture.stop()
        subprocess.run(["rm", "-rf", work])
    finish()


if __name__ == "__main__":
    main()
