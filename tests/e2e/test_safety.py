"""The watch keeps off the desktop while the user frames or picks, never outlives its window, answers Stop at
once, gives the user's pointer back, and runs only once per desktop."""

import sys
import shutil
import tempfile
import threading
import time

from bwtest import (CLOSE_QUESTION_TITLE, CONTROL_TITLE, ERROR_TITLE, INVALID_REGION_LINE, REGION_TITLE,
                    MaximizedWindow, PrivateDisplay, Program, _Xlib, answer_close_question,
                    ask_window_manager_to_close, button_states, check, click, client_geometry, drag, exe_from_args,
                    finish, frame_region, input_held_by_another_client, pixel, pointer_position, primary_button_down,
                    screenshot, user_pause, wait_for_overlay, wait_until, windows_named, xdotool)
from fixtures import (BUTTON, Fixture, PAGE, REGION, STOPPED, USER_POINTER, WATCHING, Watch, ZERO_POINT, dismiss,
                      settings)

# Long enough for a watch that ignored the overlay to settle on the new page and click it.
THINKING = 2.5


def open_overlay(watch, which):
    """Opens the re-select overlay or the picker and returns once it holds keyboard and pointer."""
    started = len(watch.program.lines())
    if which == "re-select":
        click(*watch.buttons[2])
        wait_for_overlay(REGION_TITLE)
    else:
        click(*watch.buttons[3])
        check(watch.program.wait_for_line("请点击屏幕上的0分位置...", start=started) is not None,
              "the pick is announced")
        wait_for_overlay(None)


def zeroed_once(watch, fixture, page):
    """Starts the watch and waits for the first zero, on a page of its own."""
    first = len(fixture.clicks)
    watch.start_on(fixture, page)
    check(wait_until(lambda: len(fixture.clicks) > first, 6), f"the blank page {page!r} is zeroed")
    return len(fixture.clicks)


def overlays_while_watching(exe, fixture):
    """While the user frames or picks over a blank page, the watch neither captures nor clicks: no overlay ends
    by itself, the region or point taken is the one the user gave, and the watch goes on afterwards."""
    print("-- re-select and pick while a blank page is watched", flush=True)
    watch = Watch(exe, settings())
    try:
        clicks = zeroed_once(watch, fixture, "tinted 1")

        open_overlay(watch, "re-select")
        # A new blank page while the overlay lies over the screen.
        fixture.show("tinted 2")
        user_pause(THINKING)
        check(input_held_by_another_client(), "the re-select overlay is still open after the pause")
        check(len(fixture.clicks) == clicks, f"nothing clicked while framing: {fixture.clicks[clicks:]}")
        x1, y1, x2, y2 = PAGE[0] + 30, PAGE[1] + 40, PAGE[0] + PAGE[2] - 20, PAGE[1] + PAGE[3] - 30
        drag(x1, y1, x2, y2)
        line = watch.program.wait_for_line(lambda l: l.startswith("新的监控区域"))
        check(line == f"新的监控区域: ({x1}, {y1}, {x2 - x1}, {y2 - y1})", f"the dragged region is taken: {line!r}")
        check(INVALID_REGION_LINE not in watch.program.lines(), f"no overlay ended by itself: {watch.program.lines()}")
        # Back on the desktop, the watch zeroes the new page.
        check(wait_until(lambda: len(fixture.clicks) > clicks, 6), "the page shown meanwhile is zeroed afterwards")
        clicks = len(fixture.clicks)

        open_overlay(watch, "pick")
        fixture.show("tinted 1")
        user_pause(THINKING)
        check(input_held_by_another_client(), "the picker is still open after the pause")
        check(len(fixture.clicks) == clicks, f"nothing clicked while picking: {fixture.clicks[clicks:]}")
        point = (BUTTON[0] + 10, BUTTON[1] + 10)
        click(*point)
        line = watch.program.wait_for_line(lambda l: l.startswith("0分坐标已设置为"))
        check(line == "0分坐标已设置为: (%d, %d)" % point, f"the clicked point is taken: {line!r}")
        picks = [l for l in watch.program.lines() if l.startswith("0分坐标已设置为")]
        check(len(picks) == 1, f"one pick only: {picks}")
        check(wait_until(lambda: len(fixture.clicks) > clicks, 6), "the page shown meanwhile is zeroed afterwards")
        check(fixture.clicks[clicks:clicks + 1] == [point], f"at the point picked: {fixture.clicks[clicks:]}")
    finally:
        watch.close()


def closed_during_overlay(exe, fixture):
    """Closing the control window while an overlay is open gives the overlay up for the question about the
    unsaved zero; closing without saving then ends the process at once. Nothing is clicked meanwhile."""
    for which in ("re-select", "pick"):
        print(f"-- control window closed during {which}", flush=True)
        watch = Watch(exe, settings())
        try:
            zeroed_once(watch, fixture, "tinted 1")
            open_overlay(watch, which)
            clicks = len(fixture.clicks)
            fixture.show("tinted 2")
            ask_window_manager_to_close(watch.window)
            question = wait_until(lambda: windows_named(CLOSE_QUESTION_TITLE), 10)
            check(question and not input_held_by_another_client(),
                  f"{which}: the overlay is gone and the question about the unsaved zero shows")
            # The blank page shown meanwhile stays unzeroed while the question waits.
            user_pause(1.5)
            check(len(fixture.clicks) == clicks, f"{which}: no click while asking: {fixture.clicks[clicks:]}")
            answer_close_question()
            closed = time.monotonic()
            status = watch.program.wait_exit(10)
            took = time.monotonic() - closed
            print(f"   ended after {took:.2f} s with status {status}", flush=True)
            check(status is not None and took < 2, f"{which}: the process ended within 2 s ({took:.2f} s)")
            check(status == 0, f"{which}: exit status 0, got {status}")
            check(len(fixture.clicks) == clicks, f"{which}: no click followed: {fixture.clicks[clicks:]}")
            check(not input_held_by_another_client(), f"{which}: no overlay is left holding the input")
        finally:
            watch.close()


def stop_during_long_pause(exe, fixture):
    """Stop during a pause of 60 s: the window answers at once."""
    print("-- Stop during a 60 s pause", flush=True)
    watch = Watch(exe, settings(CHECK_INTERVAL=60))
    try:
        watch.start_on(fixture, "written")
        click(*watch.buttons[1])
        pressed = time.monotonic()
        answered = wait_until(lambda: button_states(watch.window) == STOPPED, 10)
        took = time.monotonic() - pressed
        print(f"   the buttons changed {took:.2f} s after Stop", flush=True)
        # Far below the pause; a screenshot alone takes a good part of a second on a busy machine.
        check(answered and took < 3, f"Stop answers at once, not after the pause: {took:.2f} s")
        click(*watch.buttons[0])
        check(wait_until(lambda: button_states(watch.window) == WATCHING, 5), "Start works again after it")
    finally:
        watch.close()


def pointer_goes_back(exe, fixture):
    """After a zero click the pointer is back where the user left it."""
    print("-- the pointer after a zero", flush=True)
    watch = Watch(exe, settings())
    try:
        first = len(fixture.clicks)
        watch.start_on(fixture, "tinted 1")
        check(wait_until(lambda: len(fixture.clicks) > first, 6), "the blank page is zeroed")
        check(fixture.clicks[first:first + 1] == [ZERO_POINT], f"at the zero-score point: {fixture.clicks[first:]}")
        check(wait_until(lambda: pointer_position() == USER_POINTER, 3),
              f"the pointer is back at {USER_POINTER}: {pointer_position()}")
    finally:
        watch.close()


def second_start(exe, first, application, **kwargs):
    """Starts the program where the run `first` watches, the maximized `application` raised and focused over its
    window: the second run brings the first one's window forward and ends with status 0, with no box and no
    overlay of its own."""
    application.raise_and_focus()
    check(wait_until(application.focused, 5), "the application has the focus before the second start")
    second = Program(exe, settings=settings(), **kwargs)
    try:
        status = second.wait_exit(15)
        check(status == 0, f"the second start ends with status 0, got {status}: {second.lines('stderr')}")
        check(second.wait_for_line(lambda line: "已经在这个桌面上运行" in line, timeout=1) is not None,
              f"and says why: {second.lines()}")
        check(not windows_named(ERROR_TITLE), "no box")
        check(not windows_named(REGION_TITLE), "no overlay of its own")
        check(wait_until(lambda: xdotool("getactivewindow", check_rc=False).strip() == str(first.window), 5),
              "the first run's window is activated")
        x, y, width, height = client_geometry(first.window)
        check(wait_until(lambda: pixel(screenshot(), x + width // 2, y + height // 2) != MAXIMIZED_GRAY, 5),
              "the first run's window shows over the maximized application")
    finally:
        # Its home may be shared with the run it met.
        second.kill()
        shutil.rmtree(second.folder, ignore_errors=True)


MAXIMIZED_GRAY = (0x80, 0x80, 0x80)


class Squatter:
    """Another client that takes the selection by which a watch claims the desktop, with a window of its own."""

    def __init__(self, title="squatter"):
        self.xlib = _Xlib().__enter__()
        c, x, display = self.xlib.c, self.xlib.x, self.xlib.display
        self.window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
        x.XStoreName.argtypes = [c.c_void_p, c.c_ulong, c.c_char_p]
        x.XStoreName(display, self.window, title.encode())
        x.XSetSelectionOwner.argtypes = [c.c_void_p, c.c_ulong, c.c_ulong, c.c_ulong]
        x.XSetSelectionOwner(display, x.XInternAtom(display, b"_BLANKWATCH_WATCH", 0), self.window, 0)
        x.XSync(display, 0)

    def close(self):
        self.xlib.__exit__()


class FightingSquatter(Squatter):
    """Another client that takes the claim back each time it loses it, as long as this object lives."""

    def __init__(self, title="claim fighter"):
        super().__init__(title)
        x = self.xlib.x
        x.XGetSelectionOwner.restype = self.xlib.c.c_ulong
        x.XGetSelectionOwner.argtypes = [self.xlib.c.c_void_p, self.xlib.c.c_ulong]
        self._atom = x.XInternAtom(self.xlib.display, b"_BLANKWATCH_WATCH", 0)
        self._stopping = False
        self.takes = 0
        self._thread = threading.Thread(target=self._fight, daemon=True)
        self._thread.start()

    def _fight(self):
        x, display = self.xlib.x, self.xlib.display
        while not self._stopping:
            if x.XGetSelectionOwner(display, self._atom) != self.window:
                x.XSetSelectionOwner(display, self._atom, self.window, 0)
                x.XSync(display, 0)
                self.takes += 1
            time.sleep(0.002)

    def close(self):
        self._stopping = True
        self._thread.join(5)
        super().close()


def claim_owner():
    """The window that owns the claim's selection now (0: none)."""
    with _Xlib() as xlib:
        xlib.x.XGetSelectionOwner.restype = xlib.c.c_ulong
        xlib.x.XGetSelectionOwner.argtypes = [xlib.c.c_void_p, xlib.c.c_ulong]
        return xlib.x.XGetSelectionOwner(xlib.display, xlib.x.XInternAtom(xlib.display, b"_BLANKWATCH_WATCH", 0))


def claim_taken_back(exe):
    """Another client takes the claim from a running watch: the watch takes it back, and a second start is still
    sent to the first. With the claim held by such a client before start, the refusal names that client."""
    print("-- the claim taken by another client", flush=True)
    first = Watch(exe, settings())
    squatter = None
    try:
        held = claim_owner()
        check(held != 0, "the watch holds the claim")
        squatter = Squatter()
        check(wait_until(lambda: claim_owner() == held, 5),
              f"the watch takes its claim back: owner {claim_owner():#x}, the other client {squatter.window:#x}")
        check(first.program.process.poll() is None, "the watch goes on")
        application = MaximizedWindow()
        try:
            second_start(exe, first, application)
        finally:
            application.close()
    finally:
        if squatter:
            squatter.close()
        first.close()

    print("-- the claim fought over by another client", flush=True)
    first = Watch(exe, settings())
    fighter = None
    try:
        held = claim_owner()
        fighter = FightingSquatter()
        line = first.stderr_line(["不断占用", "claim fighter"], timeout=15)
        check(line is not None, f"the watch names the client that keeps taking its claim: {first.program.lines('stderr')}")
        check(first.status_shown(), "the status line shows it")
        taken = fighter.takes
        user_pause(2)
        check(fighter.takes - taken < 10, f"and does not fight it without end: {fighter.takes - taken} takes in 2 s")
        fighter.close()
        fighter = None
        check(wait_until(lambda: claim_owner() == held, 10), "the fighter gone, the watch holds its claim again")
        check(wait_until(lambda: not first.status_shown(timeout=0), 40), "and the status line goes")
    finally:
        if fighter:
            fighter.close()
        first.close()

    print("-- the claim held by another client before start", flush=True)
    squatter = Squatter("a claim squatter")
    refused = Program(exe, settings=settings())
    try:
        message = refused.wait_for_line(lambda line: True, stream="stderr", timeout=10)
        print(f"   {message}", flush=True)
        check(message is not None and "a claim squatter" in message and f"{squatter.window:x}" in message,
              f"the refusal names the client that holds the claim: {message!r}")
        check(message is not None and "已经在这个桌面上运行" not in message, "and does not say a watch runs")
        box = wait_until(lambda: windows_named(ERROR_TITLE), 10)
        check(bool(box), "the start-up error box")
        if box:
            dismiss(box[-1])
        check(refused.wait_exit(10) == 1, f"exit status 1, got {refused.process.poll()}")
    finally:
        refused.cleanup()
        squatter.close()


def overlay_opens():
    """Whether a run that was just started reaches its region overlay."""
    try:
        wait_for_overlay(REGION_TITLE)
        return True
    except RuntimeError:
        return False


def one_watch_per_desktop(exe):
    """A second run on the same display is refused, whatever its environment; on another display it starts; a
    killed run never blocks the next start."""
    print("-- a second instance", flush=True)
    home = tempfile.mkdtemp(prefix="blankwatch-home-")
    first = Watch(exe, settings(), home=home)
    third = fourth = None
    try:
        application = MaximizedWindow()
        try:
            second_start(exe, first, application, home=home)
            # Another home and runtime folder, or none at all, is still this display.
            second_start(exe, first, application, home=tempfile.mkdtemp(prefix="blankwatch-home-"))
            second_start(exe, first, application, env={"XDG_RUNTIME_DIR": None})
        finally:
            application.close()
        check(first.program.process.poll() is None and windows_named(CONTROL_TITLE), "the first run goes on")

        other = PrivateDisplay()
        try:
            third = Program(exe, settings=settings(), home=home)
            check(overlay_opens(), f"on another display it starts: {third.lines('stderr')}")
            third.kill()
        finally:
            other.close()

        first.program.kill()
        fourth = Program(exe, settings=settings(), home=home)
        check(overlay_opens(), f"after a killed run the next one starts: {fourth.lines('stderr')}")
    finally:
        for run in (fourth, third):
            if run:
                run.cleanup()
        first.close()


def held_button_released(exe):
    """A primary button that synthetic input left held (a run killed between press and release) is let go before
    the overlay opens, so that the framing drag works."""
    print("-- a button left held at start", flush=True)
    xdotool("mousemove", "--sync", *USER_POINTER)
    xdotool("mousedown", "1")
    check(wait_until(primary_button_down, 5), "the button is held before the start")
    program = Program(exe, settings=settings())
    try:
        wait_for_overlay(REGION_TITLE)
        check(not primary_button_down(), "released before the overlay opens")
        check(program.wait_for_line(lambda line: "已把它松开" in line, timeout=5) is not None,
              f"and says so: {program.lines()}")
        frame_region(program, *REGION)
        check(wait_until(lambda: windows_named(CONTROL_TITLE), 10), "the framing drag gives a region")
    finally:
        program.cleanup()
        if primary_button_down():
            xdotool("mouseup", "1")


def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2])
    try:
        overlays_while_watching(exe, fixture)
        closed_during_overlay(exe, fixture)
        stop_during_long_pause(exe, fixture)
        pointer_goes_back(exe, fixture)
        one_watch_per_desktop(exe)
        claim_taken_back(exe)
        held_button_released(exe)
    finally:
        fixture.stop()
    finish()


if __name__ == "__main__":
    main()
