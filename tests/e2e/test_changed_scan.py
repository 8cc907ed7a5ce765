"""A printed answer sheet whose scans change under a sample, watched by the real program. The teacher sets two blank
pages of the question as its sample ("设为空白样本", then "添加空白样本"). Blank pages get their zero, and go on
getting it once the scanner delivers darker scans. Then the marking application's page is zoomed: the status says
that the sample does not fit, and no page gets a zero while it is zoomed. Back at its zoom, the status clears and
blank pages are zeroed again."""

import shutil
import sys
import tempfile

from bwtest import (CONTROL_TITLE, STRIP_TITLE, Program, RealRateSound, check, click, exe_from_args, finish,
                    frame_region, locate_secondary_buttons, place_control_window, wait_for_window, wait_until,
                    window_title, windows_titled_like)
from fixtures import Fixture, PAGE, SETTINGS, session_faults

PAGES = "w b b s w b".split()
MISFIT = "空白样本和当前画面对不上"
# Grey levels the darker scans lose on white paper, and the zoom after them.
DARKER = 12
ZOOM = 105


def strip_title():
    found = windows_titled_like(STRIP_TITLE)
    return window_title(found[0]) if found else ""


def run_session(fixture, pages, titles):
    """Runs a session of `pages`; returns its clicks, with every status strip title seen meanwhile in `titles`."""
    done_before = sum(1 for line, _ in fixture.events if line == "session done")
    first = len(fixture.click_records)
    fixture.send("session plain " + " ".join(pages))
    fixture.expect(f"session plain {len(pages)}")

    def done():
        titles.append(strip_title())
        return sum(1 for line, _ in fixture.events if line == "session done") > done_before
    check(wait_until(done, len(pages) * 10), "the session ran to its end")
    return fixture.click_records[first:]


def report(what, pages, clicks):
    zeroed = len({c.page for c in clicks if c.kind == "blank" and c.stage == "shown"})
    print(f"-- {what}: {zeroed} of {pages.count('b')} blank pages zeroed, "
          f"{sum(1 for c in clicks if c.kind != 'blank')} zeros on written pages", flush=True)


def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2], managed=True)
    folder = tempfile.mkdtemp(prefix="blankwatch-e2e-")
    sound = RealRateSound()
    program = None
    try:
        fixture.show("printed on")
        fixture.show("blank 1")
        program = Program(exe, settings=SETTINGS, folder=folder, asoundrc=sound.asoundrc())
        x, y, width, height = PAGE
        frame_region(program, x + 10, y + 10, x + width - 10, y + height - 10)
        window = wait_for_window(CONTROL_TITLE)
        buttons = place_control_window(window)

        # Two blank pages make the sample.
        for i, page in enumerate(["blank 1", "blank 2"]):
            fixture.show(page)
            rows = wait_until(lambda: locate_secondary_buttons(window) or None, 10)
            before = len(program.lines())
            click(*rows[0][0 if i == 0 else 1])
            expected = f"空白样本: 已设置 {i + 1} 张（{width - 20}×{height - 20}）"
            check(program.wait_for_line(expected, start=before, timeout=15), expected)

        fixture.show("written")
        click(*buttons[0])
        for what, command in (("as the sample was scanned", None), (f"scans {DARKER} levels darker", f"darker {DARKER}")):
            if command:
                fixture.show(command)
            clicks = run_session(fixture, PAGES, [])
            report(what, PAGES, clicks)
            for fault in session_faults("plain", clicks, PAGES):
                check(False, f"{what}: {fault}")

        fixture.show(f"zoom {ZOOM}")
        titles = []
        clicks = run_session(fixture, PAGES, titles)
        report(f"zoomed to {ZOOM} %", PAGES, clicks)
        check(not clicks, f"zoomed: no zero at all, got {clicks}")
        check(any(MISFIT in title for title in titles),
              f"zoomed: the status says the sample does not fit: {sorted(set(titles))}")
        check(program.wait_for_line(lambda line: MISFIT in line, stream="stderr", timeout=1),
              "and the status line's text goes to the error stream too")

        # Back at its zoom: the status clears, blank pages get their zero again.
        fixture.show("zoom 100")
        back = ["b", "w", "b"]
        titles = []
        clicks = run_session(fixture, back, titles)
        report("back at 100 %", back, clicks)
        for fault in session_faults("plain", clicks, back):
            check(False, f"back at 100 %: {fault}")
        check(wait_until(lambda: strip_title() and MISFIT not in strip_title(), 10),
              f"the status clears once pages fit again: {strip_title()}")
        click(*buttons[1])
    finally:
        if program:
            program.kill()
        sound.close()
        fixture.stop()
        shutil.rmtree(folder, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
