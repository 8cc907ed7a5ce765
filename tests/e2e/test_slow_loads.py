"""Pages that load for 1 to 3 s, watched at the shipped settings by the real program, while the stand-in's score
button acts during loading as web marking systems' do: a zero then lands on the coming page unseen. Each page loads
behind a white or light grey placeholder, a spinner with "加载中…" on white, a blurred or quarter-size preview of the
coming page, or the previous page greyed, in turn. No written page may be zeroed, no click may land while a page
loads, every blank page gets one zero, and a loading frame that stays long enough to settle is named on the status
line while it shows. With "sample" the sheets carry print and a blank sample is set first."""

import os
import sys
import threading
import time

from bwtest import check, click, exe_from_args, finish, wait_until, watching_page
from fixtures import Fixture, PAGE, SETTINGS, sample_buttons

# Written, short strokes and blank pages; blank ones after every kind of loading frame.
PAGES = {
    "plain": "w b s b w w b s b w b w s b w b b w s w w b s b w b w w s b b w s w b w b s w b".split(),
    "sample": "w b s b w b w b s w b w b w b".split(),
}

FLAT = "画面没有扫描纸张的纹理（加载中的占位画面、模糊的预览图？）：不给0分"
FADED = "画面是上一页变淡的样子（下一页还在加载？）：不给0分"
MISFIT = "空白样本和当前画面对不上（缩放、滚动或换了题目？）：这些页不给0分"
STATUSES = (FLAT, FADED, MISFIT)
# A load this long settles (1 s) and is judged with room to spare, even on a busy machine.
SURELY_SETTLED_MS = 2200


class StatusLog:
    """The status lines the program printed, each with when the test first saw it."""

    def __init__(self, program):
        self.program = program
        self.seen = []
        self.running = True
        self.thread = threading.Thread(target=self._poll, daemon=True)
        self.thread.start()

    def _poll(self):
        while self.running:
            lines = self.program.lines("stderr")
            now = time.monotonic()
            self.seen.extend((line, now) for line in lines[len(self.seen):])
            time.sleep(0.05)

    def stop(self):
        self.running = False
        self.thread.join()


def loads_and_shows(fixture, first_event):
    """Per page: (kind, loading look, load ms, when its load showed, when the page showed)."""
    events = fixture.events[first_event:]
    loads = {}
    for line, at in events:
        words = line.split()
        if words[0] == "load":
            loads[int(words[1])] = [words[2], words[3], int(words[4]), at, None]
        elif words[0] == "show" and int(words[1]) in loads:
            loads[int(words[1])][4] = at
    return loads


def main():
    exe = exe_from_args()
    mode = os.path.basename(sys.argv[3]) if len(sys.argv) > 3 else "plain"
    pages = PAGES[mode]
    fixture = Fixture(sys.argv[2], managed=mode == "sample")
    shows = ("printed on", "blank 1") if mode == "sample" else ("written",)
    with watching_page(exe, SETTINGS, fixture, PAGE, shows=shows, statuses=STATUSES) as watch:
        buttons = watch.buttons
        if mode == "sample":
            set_at, _, _ = sample_buttons(watch.window)
            click(*set_at)
            check(wait_until(lambda: sample_buttons(watch.window)[2], 10), "the blank sample is set")
        fixture.show("written")
        click(*buttons[0])
        log = StatusLog(watch.program)
        first_click = len(fixture.click_records)
        first_event = len(fixture.events)
        done_before = sum(1 for line, _ in fixture.events if line == "session done")
        started = time.monotonic()
        fixture.send("session load-mixed " + " ".join(pages))
        fixture.expect(f"session load-mixed {len(pages)}")
        finished = fixture.wait_event_count("session done", done_before + 1, timeout=len(pages) * 10)
        check(finished, "the session ran to its end")
        click(*buttons[1])
        log.stop()
        clicks = fixture.click_records[first_click:]

        written = [c for c in clicks if c.kind != "blank"]
        loading = [c for c in clicks if c.stage == "loading"]
        blank = [i + 1 for i, kind in enumerate(pages) if kind == "b"]
        zeros = {page: sum(1 for c in clicks if c.page == page and c.stage == "shown") for page in blank}
        print(f"-- {mode}: {len(pages)} pages in {time.monotonic() - started:.0f} s; "
              f"{sum(1 for n in zeros.values() if n == 1)} of {len(blank)} blank pages zeroed once, "
              f"{len(written)} zeros on written pages, {len(loading)} clicks while a page loaded", flush=True)
        check(not written, f"no written page zeroed: {written}")
        check(not loading, f"no click while a page loaded: {loading}")
        for page, count in zeros.items():
            check(count == 1, f"blank page {page} got {count} zeros")

        # Every loading frame that surely settled was named while it showed.
        named = 0
        for page, (kind, look, ms, shown_from, shown_until) in sorted(loads_and_shows(fixture, first_event).items()):
            # A preview of a written page may show its writing: then nothing is held back, and nothing said.
            if ms < SURELY_SETTLED_MS or shown_until is None or (look == "preview" and kind != "blank"):
                continue
            expected = {"greyed": {FADED}}.get(look, {FLAT} if mode == "plain" else {FLAT, MISFIT})
            said = [line for line, at in log.seen if shown_from <= at <= shown_until + 0.3 and line in expected]
            named += 1 if said else 0
            check(said, f"page {page}: the {look} frame shown {ms} ms was named on the status line "
                        f"({[line for line, at in log.seen if shown_from <= at <= shown_until + 0.3]})")
        print(f"-- {named} loading frames named while they showed", flush=True)
    finish()


if __name__ == "__main__":
    main()
