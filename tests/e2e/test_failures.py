"""What stops or weakens the watch shows in the control window, not only on stderr; settings the watch can't
use are refused at start-up."""

import json
import os
import sys
import tempfile

from bwtest import (CONTROL_TITLE, ERROR_TITLE, NOT_STARTED_TITLE, REGION_TITLE, STOPPED_TITLE, Program, RealRateSound,
                    button_states, check, click, exe_from_args, finish, frame_region, pointer_position, wait_until,
                    windows_named)
from fixtures import Fixture, REGION, STOPPED, USER_POINTER, WATCHING, Watch, ZERO_POINT, dismiss, settings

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
    """No point in the file and none picked: a blank page is neither clicked nor counted nor sounded (a zero
    counts only once its click was delivered), and the window says to pick the point first."""
    print("-- zero-score point not set", flush=True)
    sound = RealRateSound()
    watch = Watch(exe, settings(ZERO_SCORE_POSITION=None), asoundrc=sound.asoundrc())
    try:
        first = len(fixture.clicks)
        watch.start_on(fixture, "tinted 1")
        check(watch.status_shown(), "the window says the point must be picked first")
        check(watch.stderr_line(["还没有设置0分位置"]) is not None, f"and why: {watch.program.lines('stderr')}")
        # Long enough for a tone that came with the notice to reach the sink.
        wait_until(lambda: sound.tones, 2)
        check(not sound.tones, f"nothing sounded: {sound.tones}")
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
