"""What stops or weakens the watch shows in the control window, not only on stderr; settings the watch can't
use are refused at start-up."""

import json
import os
import sys
import tempfile

from bwtest import (CONTROL_TITLE, ERROR_TITLE, NOT_STARTED_TITLE, REGION_TITLE, STOPPED_TITLE, Program, RealRateSound, button_states, check, click,
                    exe_from_args, finish, frame_region, place_control_window, pointer_position, status_text_pixels,
                    wait_for_window, wait_until, wait_window_gone, window_image, windows_named, xdotool)
from test_monitoring import PAGE, ZERO_POINT, Fixture

REGION = (PAGE[0] + 10, PAGE[1] + 10, PAGE[0] + PAGE[2] - 10, PAGE[1] + PAGE[3] - 10)
WATCHING = [False, True, True, True]
STOPPED = [True, False, True, True]
# A status line of a few Chinese characters changes far more pixels than this.
TEXT_PIXELS = 40
# Where the user leaves the pointer: over no window.
USER_POINTER = (640, 900)


def settings(**changes):
    values = {"BLANK_THRESHOLD": 0.99995, "CHECK_INTERVAL": 0.25, "ZERO_SCORE_POSITION": list(ZERO_POINT)}
    values.update(changes)
    return {k: v for k, v in values.items() if v is not None}


class Watch:
    """One run of the program, framed on the fixture's page, its control window out of the page's way."""

    def __init__(self, exe, values, **kwargs):
        self.program = Program(exe, settings=values, **kwargs)
        try:
            frame_region(self.program, *REGION)
            self.window = wait_for_window(CONTROL_TITLE)
            self.buttons = place_control_window(self.window)
            # The window while all is well, to tell a status line from what was there.
            self.calm = window_image(self.window)
        except Exception:
            print("   program output:", self.program.lines(), self.program.lines("stderr"), flush=True)
            self.program.cleanup()
            raise

    def start_on(self, fixture, page):
        """Starts the watch on a written page, then shows `page` as a page of its own, the user's pointer
        away from every window."""
        fixture.show("written")
        click(*self.buttons[0])
        check(wait_until(lambda: button_states(self.window) == WATCHING, 5), "Start puts the window in its running state")
        xdotool("mousemove", "--sync", *USER_POINTER)
        fixture.show(page)

    def status_shown(self, timeout=5):
        return wait_until(lambda: status_text_pixels(self.window, self.calm) > TEXT_PIXELS, timeout)

    def stderr_line(self, words, timeout=10):
        return self.program.wait_for_line(lambda line: all(w in line for w in words), stream="stderr",
                                          timeout=timeout)

    def close(self):
        self.program.cleanup()


def dismiss(box):
    """Presses Return on a message box. Sent to the focus rather than to the window: the box is gone before the
    key's release, which would then never reach the server and leave Return held down."""
    xdotool("windowactivate", "--sync", box, check_rc=False)
    xdotool("key", "Return")
    return wait_window_gone(box, 5)


def no_sound_device(exe, fixture):
    """Without any ALSA configuration the tone can't play: the page is still counted and clicked, and the
    window says once that there is no sound."""
    print("-- no sound device", flush=True)
    empty = tempfile.NamedTemporaryFile(prefix="blankwatch-alsa-", delete=False)
    empty.close()
    watch = Watch(exe, settings(), asoundrc=False, env={"ALSA_CONFIG_PATH": empty.name})
    try:
        first = len(fixture.clicks)
        watch.start_on(fixture, "tinted 1")
        check(wait_until(lambda: len(fixture.clicks) > first, 6), "without sound the blank page is still clicked")
        check(fixture.clicks[first:first + 1] == [ZERO_POINT], f"clicked at the point: {fixture.clicks[first:]}")
        line = watch.stderr_line(["提示音"])
        check(line is not None, f"the tone's failure is on stderr: {watch.program.lines('stderr')}")
        print(f"   stderr: {line}", flush=True)
        check(watch.status_shown(), "the tone's failure shows in the window's status line")
        check(not windows_named(STOPPED_TITLE), "no message box: the watch goes on")
        check(button_states(watch.window) == WATCHING, "the window stays in its running state")
        # The watch goes on: the next blank page is zeroed too.
        fixture.show("tinted 2")
        check(wait_until(lambda: len(fixture.clicks) > first + 1, 6), "the next blank page is clicked too")
    finally:
        watch.close()
        os.unlink(empty.name)


def point_off_the_screen(exe, fixture):
    """A zero-score point on no monitor is refused at Start: a message box, the status line, Start still enabled,
    nothing counted or clicked."""
    print("-- zero-score point off the screen", flush=True)
    watch = Watch(exe, settings(ZERO_SCORE_POSITION=[5000, 5000]))
    try:
        first = len(fixture.clicks)
        fixture.show("written")
        click(*watch.buttons[0])
        boxes = wait_until(lambda: windows_named(NOT_STARTED_TITLE), 10)
        check(bool(boxes), f"a box titled {NOT_STARTED_TITLE!r} appears")
        line = watch.stderr_line(["5000"])
        check(line is not None, f"stderr names the point: {watch.program.lines('stderr')}")
        print(f"   stderr: {line}", flush=True)
        fixture.show("tinted 1")
        # The box stands over the window; the status line stays once it is gone.
        if boxes:
            check(dismiss(boxes[-1]), "the box closes with Return")
        check(wait_until(lambda: button_states(watch.window) == STOPPED, 5),
              f"Start enabled, Stop disabled: {button_states(watch.window)}")
        check(watch.status_shown(), "the refusal shows in the window's status line")
        check(len(fixture.clicks) == first, "nothing was clicked")
    finally:
        watch.close()


def point_not_set(exe, fixture):
    """No point in the file and none picked: a blank page is counted and sounded but not clicked, and the
    window says to pick the point first."""
    print("-- zero-score point not set", flush=True)
    sound = RealRateSound()
    watch = Watch(exe, settings(ZERO_SCORE_POSITION=None), asoundrc=sound.asoundrc())
    try:
        first = len(fixture.clicks)
        watch.start_on(fixture, "tinted 1")
        check(wait_until(lambda: sound.tones, 6), "the blank page is sounded")
        check(watch.status_shown(), "the window says the point must be picked first")
        check(len(fixture.clicks) == first, f"nothing clicked: {fixture.clicks[first:]}")
        check(pointer_position() == USER_POINTER, f"the pointer stayed: {pointer_position()}")
        check(not windows_named(STOPPED_TITLE), "no message box: the watch goes on")
        check(button_states(watch.window) == WATCHING, "the window stays in its running state")
    finally:
        watch.close()
        sound.close()


# key, value as written in the file, words the message must hold
REFUSED = [
    ("BLANK_THRESHOLD", "0", ["BLANK_THRESHOLD"]),
    ("BLANK_THRESHOLD", "1.5", ["BLANK_THRESHOLD"]),
    ("BLANK_THRESHOLD", "1", ["BLANK_THRESHOLD"]),
    ("CHECK_INTERVAL", "-0.5", ["CHECK_INTERVAL"]),
    ("CHECK_INTERVAL", "1e999", ["1e999"]),
]


def refused_settings(exe):
    """Values the watch can't work with stop start-up once the region is framed: a Chinese message naming the
    key, the start-up error box, status 1."""
    for key, value, words in REFUSED:
        print(f"-- {key} {value}", flush=True)
        values = settings()
        text = json.dumps(values, indent=4).replace(f'"{key}": {json.dumps(values[key])}', f'"{key}": {value}')
        program = Program(exe, settings_bytes=text.encode())
        try:
            # A value JSON can't hold is found before the region is framed.
            overlay = wait_until(lambda: windows_named(REGION_TITLE) or program.lines("stderr"), 10)
            if overlay and not program.lines("stderr"):
                frame_region(program, *REGION)
            message = program.wait_for_line(lambda line: True, stream="stderr", timeout=10)
            check(message is not None and all(w in message for w in words),
                  f"{key} {value}: a message naming the key, got {message!r}")
            check(message is not None and any("\u4e00" <= ch <= "\u9fff" for ch in message),
                  f"{key} {value}: the message is in Chinese")
            print(f"   {message}", flush=True)
            box = wait_until(lambda: windows_named(ERROR_TITLE), 10)
            check(bool(box), f"{key} {value}: the start-up error box")
            check(not windows_named(CONTROL_TITLE), f"{key} {value}: no control window")
            if box:
                dismiss(box[-1])
            status = program.wait_exit(10)
            check(status == 1, f"{key} {value}: exit status 1, got {status}")
        finally:
            program.cleanup()


def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2])
    try:
        no_sound_device(exe, fixture)
        point_off_the_screen(exe, fixture)
        point_not_set(exe, fixture)
        refused_settings(exe)
    finally:
        fixture.stop()
    finish()


if __name__ == "__main__":
    main()
