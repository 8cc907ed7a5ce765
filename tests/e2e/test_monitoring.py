"""The watch end to end: each blank page is counted, sounded and clicked once; written pages never."""

import array
import os
import shutil
import sys
import tempfile
import time
import wave

from bwtest import (CONTROL_TITLE, Program, answer_close_question, button_states, check, click, close_window, exe_from_args, finish,
                    frame_region, place_control_window, user_pause, wait_for_window, wait_until)
from fixtures import Fixture, PAGE, ZERO_POINT, wait_clicks

def tones_in(path):
    """(frequency estimate in Hz, length in ms) of the sound the file sink recorded."""
    with wave.open(path, "rb") as recording:
        rate = recording.getframerate()
        channels = recording.getnchannels()
        width = recording.getsampwidth()
        frames = recording.readframes(recording.getnframes())
    if width != 2:
        raise RuntimeError(f"unexpected sample width {width}")
    samples = array.array("h", frames)[::channels]
    if sys.byteorder == "big":
        samples.byteswap()
    crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
    seconds = len(samples) / rate
    return crossings / 2 / seconds if seconds else 0.0, seconds * 1000.0


def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2])
    settings = {"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 0.5, "ZERO_SCORE_POSITION": list(ZERO_POINT)}
    sound_folder = tempfile.mkdtemp(prefix="blankwatch-sound-")
    tone_file = os.path.join(sound_folder, "tone.wav")
    # Sound goes into a file instead of a device, so the tone can be measured.
    program = Program(exe, settings=settings,
                      asoundrc='pcm.!default { type file slave.pcm "null" file "%s" format "wav" }\n' % tone_file)
    try:
        frame_region(program, PAGE[0] + 10, PAGE[1] + 10, PAGE[0] + PAGE[2] - 10, PAGE[1] + PAGE[3] - 10)
        window = wait_for_window(CONTROL_TITLE)
        start_at, stop_at = place_control_window(window)[:2]

        # A blank page is clicked once, at the zero-score point.
        click(*start_at)
        check(wait_clicks(fixture, 1, 6), "a blank page is clicked")
        check(fixture.clicks[:1] == [ZERO_POINT], f"clicked at the zero-score point: {fixture.clicks[:1]}")
        # The page stays as it is for several checks: it has had its zero.
        user_pause(2.5)
        check(len(fixture.clicks) == 1, f"the unchanged page is not clicked again: {fixture.clicks}")
        # Another blank page gets a zero of its own.
        fixture.show("tinted 1")
        check(wait_clicks(fixture, 2, 6), "the next blank page is clicked")

        # A written page is never clicked.
        fixture.show("written")
        before = len(fixture.clicks)
        user_pause(3)
        check(len(fixture.clicks) == before, f"no click on a written page: {len(fixture.clicks) - before}")

        # Each blank page leaves a 2000 Hz, 500 ms tone.
        frequency, length = tones_in(tone_file)
        check(abs(frequency - 2000) < 20, f"tone frequency {frequency:.1f} Hz")
        check(abs(length - 500) < 30, f"tone length {length:.1f} ms")

        # After Stop, nothing more is clicked.
        click(*stop_at)
        check(wait_until(lambda: button_states(window) == [True, False, True, True], 5), "Stop restores the buttons")
        fixture.show("tinted 2")
        before = len(fixture.clicks)
        user_pause(2.5)
        check(len(fixture.clicks) == before, f"no click after Stop: {len(fixture.clicks) - before}")

        # Closing the window while monitoring asks about the unsaved zeros; closing without saving then ends
        # the process at once with status 0.
        click(*start_at)
        check(wait_clicks(fixture, before + 1, 6), "monitoring resumes after a second Start")
        close_window(window)
        check(answer_close_question(), "closing with unsaved zeros asks first")
        closed = time.monotonic()
        status = program.wait_exit(10)
        check(status == 0, f"closing while monitoring exits with 0: {status}")
        check(time.monotonic() - closed < 3, f"exit took {time.monotonic() - closed:.2f} s")
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")
    finally:
        program.cleanup()
        fixture.stop()
        shutil.rmtree(sound_folder, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
