"""Marking sessions as a web marking system serves them, watched by the real program: every blank page gets
exactly one zero, no written page gets any, whatever the system shows between pages."""

import sys
import time

from bwtest import check, click, exe_from_args, finish, wait_until, watching_page
from fixtures import Fixture, PAGE, PAGES, SETTINGS, session_faults

# Each mode as the fixture knows it, and what it puts between two pages.
SESSIONS = [
    ("placeholder", "a white placeholder for 300 to 700 ms between pages"),
    ("confirm", "a zeroed page stays 3 s on screen before the next"),
    ("reveal", "each page drawn from the top down over 400 ms"),
]

def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2])
    with watching_page(exe, SETTINGS, fixture, PAGE) as watch:
        # The session starts on a written page that nothing should zero.
        fixture.show("written")
        click(*watch.buttons[0])
        zeros = 0
        blank_pages = PAGES.count("b")
        written_pages = len(PAGES) - blank_pages
        for mode, what in SESSIONS:
            print(f"-- {mode}: {what}", flush=True)
            done_before = sum(1 for line, _ in fixture.events if line == "session done")
            first = len(fixture.click_records)
            fixture.send("session %s %s" % (mode, " ".join(PAGES)))
            fixture.expect(f"session {mode} {len(PAGES)}")
            started = time.monotonic()
            # Written pages take 2.5 s, blank ones wait at most 6 s for their zero, a confirmation 3 s.
            finished = fixture.wait_event_count("session done", done_before + 1, timeout=len(PAGES) * 10)
            check(finished, f"{mode}: the session ran to its end")
            clicks = fixture.click_records[first:]
            faults = session_faults(mode, clicks)
            zeroed = len({c.page for c in clicks if c.kind == "blank" and c.stage == "shown"})
            wrong = sum(1 for c in clicks if c.kind != "blank")
            print(f"   {time.monotonic() - started:.1f} s: {zeroed} of {blank_pages} blank pages zeroed, "
                  f"{wrong} zeros on {written_pages} written pages, {len(clicks)} clicks in all", flush=True)
            for fault in faults:
                check(False, f"{mode}: {fault}")
            zeros += len(clicks)
        click(*watch.buttons[1])
        # Each zero is sounded once, for its full length.
        lengths = [round((end - start) * 1000) for start, end, _ in watch.sound.tones]
        print(f"-- {len(lengths)} tones, {min(lengths, default=0)} to {max(lengths, default=0)} ms", flush=True)
        tones = watch.sound.tones
        check(wait_until(lambda: len(tones) == zeros, 3), f"{len(tones)} tones for {zeros} zeros")
    finish()


if __name__ == "__main__":
    main()
