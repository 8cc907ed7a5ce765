"""A printed answer sheet watched by the real program: without a blank sample its printed blank pages are never
zeroed; with "设为空白样本" pressed on one of them, each later blank page gets one zero and no written page any,
though every page lies a little off the sample. The sample is taken from under the control window."""

import sys

from bwtest import check, click, exe_from_args, finish, place_control_window, wait_until, watching_page, xdotool
from fixtures import Fixture, PAGE, PAGES, SETTINGS, sample_buttons, session_faults


def run_session(fixture, mode="plain"):
    done_before = sum(1 for line, _ in fixture.events if line == "session done")
    first = len(fixture.click_records)
    fixture.send("session %s %s" % (mode, " ".join(PAGES)))
    fixture.expect(f"session {mode} {len(PAGES)}")
    check(fixture.wait_event_count("session done", done_before + 1, timeout=len(PAGES) * 10),
          f"{mode}: the session ran to its end")
    return fixture.click_records[first:]


def main():
    exe = exe_from_args()
    # Managed, so that the control window can lie over the page.
    fixture = Fixture(sys.argv[2], managed=True)
    with watching_page(exe, SETTINGS, fixture, PAGE, shows=("printed on", "blank 1")) as watch:
        window = watch.window
        buttons = watch.buttons
        _, _, clear_enabled = sample_buttons(window)
        check(not clear_enabled, "清除样本 is disabled while no sample is set")

        # Without a sample the printed matter keeps every page from being blank.
        click(*buttons[0])
        clicks = run_session(fixture)
        check(not clicks, f"no zero without a sample: {clicks}")
        click(*buttons[1])

        # The sample is taken with the control window lying over part of the region: it must step aside.
        fixture.show("blank 1")
        xdotool("windowmove", "--sync", window, PAGE[0] + 150, PAGE[1] + 60, check_rc=False)
        set_at, _, _ = sample_buttons(window)
        click(*set_at)
        check(wait_until(lambda: sample_buttons(window)[2], 10), "清除样本 is enabled once a sample is set")
        buttons = place_control_window(window)
        _, clear_at, _ = sample_buttons(window)

        fixture.show("written")
        click(*buttons[0])
        clicks = run_session(fixture)
        faults = session_faults("plain", clicks)
        zeroed = len({c.page for c in clicks if c.kind == "blank" and c.stage == "shown"})
        print(f"-- with the sample: {zeroed} of {PAGES.count('b')} printed blank pages zeroed, "
              f"{sum(1 for c in clicks if c.kind != 'blank')} zeros on written pages", flush=True)
        for fault in faults:
            check(False, f"with the sample: {fault}")
        if faults:
            print("-- the stand-in's:\n" + "\n".join(f"{t:.2f} {line}" for line, t in fixture.events), flush=True)

        # Cleared, the watch is back to the rule alone.
        click(*clear_at)
        check(wait_until(lambda: not sample_buttons(window)[2], 10), "清除样本 is disabled again once cleared")
        clicks = run_session(fixture)
        check(not clicks, f"no zero once the sample is cleared: {clicks}")
        click(*buttons[1])
    finish()


if __name__ == "__main__":
    main()
