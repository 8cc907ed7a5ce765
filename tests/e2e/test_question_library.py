"""Saved questions watched by the real program. In a first run the teacher takes blank samples of two questions of
one answer sheet with different print (two pages of one, one of the other) and saves each under its name; the
program is then closed. In a second run, started anew in the same folder, the first question is chosen by name from the list
and its blank pages are zeroed; then "自动选择题目" is turned on and the marking application switches from one question to the other and back: each blank page of either question gets one
zero, no written page any, the status strip names the question on screen, and the saved record names the question
whose sample judged every zero."""

import csv
import glob
import io
import os
import shutil
import sys
import tempfile

from bwtest import (CONTROL_TITLE, STRIP_TITLE, Program, RealRateSound, check, click, exe_from_args, finish,
                    frame_region, locate_secondary_buttons, place_control_window, wait_for_window, wait_until,
                    window_title, windows_named, windows_titled_like, xdotool)
from fixtures import Fixture, PAGE, PAGES, SETTINGS, session_faults

SAVE_TITLE = "保存为题目"
FOLDER_DIALOG_TITLE = "选择保存空白卷记录的文件夹"
SAVED_TITLE = "试卷空白监控系统 - 记录已保存"
# The rows of small controls, top to bottom: 设为空白样本 | 添加空白样本, 清除样本 | 保存为题目…, the list of
# questions | 删除题目…, 自动选择题目, 查看记录 | 保存记录…, and the two example buttons. The list's text may
# split its row in two, so the rows below it are counted from the end.
SET, CLEAR, LIST, AUTO, RECORD = 0, 1, 2, -3, -2
# Which question the stand-in shows in each session, and its pages; the last goes back to the first question.
SESSIONS = [(17, PAGES), (18, PAGES), (17, "b w s b".split())]
NAMES = {17: "题目 1", 18: "题目 2"}


def rows(window):
    found = wait_until(lambda: (lambda r: r if len(r) >= 6 else None)(locate_secondary_buttons(window)), 10)
    if not found:
        raise RuntimeError(f"the control window's small controls: {locate_secondary_buttons(window)}")
    return found


def start(exe, folder, sound):
    program = Program(exe, settings=SETTINGS, folder=folder, asoundrc=sound.asoundrc())
    x, y, width, height = PAGE
    frame_region(program, x + 10, y + 10, x + width - 10, y + height - 10)
    window = wait_for_window(CONTROL_TITLE)
    return program, window, place_control_window(window)


def take_samples(program, window, fixture, question, pages):
    """Sets the first page as the blank sample, adds the others, saves them under the name offered."""
    fixture.show(f"question {question}")
    for i, page in enumerate(pages):
        fixture.show(page)
        before = len(program.lines())
        click(*rows(window)[SET][0 if i == 0 else 1])
        expected = f"空白样本: 已设置 {i + 1} 张（{PAGE[2] - 20}×{PAGE[3] - 20}）"
        check(program.wait_for_line(expected, start=before, timeout=15), f"question {question}: {expected}")
    before = len(program.lines())
    click(*rows(window)[CLEAR][1])
    dialog = wait_until(lambda: windows_named(SAVE_TITLE), 10)
    if not check(dialog, "the dialog for the question's name opens"):
        return
    # The name offered is the first "题目 N" not taken yet.
    xdotool("windowactivate", "--sync", dialog[0], check_rc=False)
    xdotool("key", "Return")
    check(program.wait_for_line(f"已保存题目: {NAMES[question]}", start=before, timeout=10),
          f"question {question} is saved as {NAMES[question]}: {program.lines()[before:]}")


def strip_title():
    found = windows_titled_like(STRIP_TITLE)
    return window_title(found[0]) if found else ""


def save_record(window, out_folder):
    click(*rows(window)[RECORD][1])
    dialog = wait_until(lambda: windows_named(FOLDER_DIALOG_TITLE), 10)
    if not check(dialog, "the folder dialog opens"):
        return None
    xdotool("windowactivate", "--sync", dialog[0], check_rc=False)
    xdotool("key", "ctrl+a")
    xdotool("type", out_folder)
    xdotool("key", "Return")
    # A folder still being written ends in "_未完成".
    saved = wait_until(lambda: [p for p in glob.glob(os.path.join(out_folder, "空白卷记录_*", "空白卷记录.csv"))
                                if "_未完成" not in p], 10)
    check(saved, f"the record is saved: {os.listdir(out_folder)}")
    check(wait_until(lambda: windows_named(SAVED_TITLE), 5), "the save is confirmed")
    if not saved:
        return None
    with open(saved[0], "rb") as f:
        return list(csv.reader(io.StringIO(f.read()[3:].decode("utf-8"))))


# Over 80 lines: one session acted out in order; each step needs the state the last one left.
def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2], managed=True)
    folder = tempfile.mkdtemp(prefix="blankwatch-e2e-")
    out_folder = tempfile.mkdtemp(prefix="blankwatch-record-")
    sound = RealRateSound()
    program = None
    try:
        fixture.show("printed on")
        fixture.show("question 17")
        fixture.show("blank 1")
        program, window, _ = start(exe, folder, sound)
        take_samples(program, window, fixture, 17, ["blank 1", "blank 2"])
        take_samples(program, window, fixture, 18, ["blank 3"])
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")
        program.kill()
        saved = sorted(os.listdir(os.path.join(folder, "samples")))
        check(saved == ["题目 1.json", "题目 2.json"], f"one file a question: {saved}")

        # A new run in the same folder: the questions come from the files alone.
        fixture.show("question 17")
        fixture.show("written")
        program, window, buttons = start(exe, folder, sound)
        expected_names = []

        # Chosen by name from the list: its first saved question.
        before = len(program.lines())
        click(*rows(window)[LIST][0])
        xdotool("key", "Down")
        xdotool("key", "Return")
        check(program.wait_for_line("当前题目: 题目 1", start=before, timeout=10),
              f"题目 1 is chosen from the list: {program.lines()[before:]}")
        click(*buttons[0])
        chosen_pages = "b w b".split()
        print(f"-- question 17 chosen by name: {' '.join(chosen_pages)}", flush=True)
        done_before = sum(1 for line, _ in fixture.events if line == "session done")
        first = len(fixture.click_records)
        fixture.send("session plain " + " ".join(chosen_pages))
        fixture.expect(f"session plain {len(chosen_pages)}")
        check(fixture.wait_event_count("session done", done_before + 1, timeout=len(chosen_pages) * 10),
              "chosen by name: the session ran to its end")
        clicks = fixture.click_records[first:]
        for fault in session_faults("plain", clicks, chosen_pages):
            check(False, f"chosen by name: {fault}")
        expected_names += [NAMES[17]] * len(clicks)
        click(*buttons[1])

        # Then the pages choose.
        click(*rows(window)[AUTO][0])
        click(*buttons[0])
        for question, pages in SESSIONS:
            fixture.show(f"question {question}")
            print(f"-- question {question}: {' '.join(pages)}", flush=True)
            done_before = sum(1 for line, _ in fixture.events if line == "session done")
            first = len(fixture.click_records)
            fixture.send("session plain " + " ".join(pages))
            fixture.expect(f"session plain {len(pages)}")
            # What the status strip said while the session ran.
            titles = set()

            def session_done():
                titles.add(strip_title())
                return sum(1 for line, _ in fixture.events if line == "session done") > done_before
            check(wait_until(session_done, len(pages) * 10), f"question {question}: the session ran to its end")
            clicks = fixture.click_records[first:]
            faults = session_faults("plain", clicks, pages)
            zeroed = len({c.page for c in clicks if c.kind == "blank" and c.stage == "shown"})
            print(f"   {zeroed} of {pages.count('b')} blank pages zeroed, "
                  f"{sum(1 for c in clicks if c.kind != 'blank')} zeros on written pages", flush=True)
            for fault in faults:
                check(False, f"question {question}: {fault}")
            expected_names += [NAMES[question]] * len(clicks)
            named = sorted({name for name in NAMES.values() for title in titles if f"题目: {name}" in title})
            check(named == [NAMES[question]], f"question {question}: the status strip named {named}")
        click(*buttons[1])

        record = save_record(window, out_folder)
        if record is not None:
            check(record[0][-1] == "空白样本", f"the record's last column names the sample: {record[0]}")
            names = [row[-1] for row in record[1:]]
            check(names == expected_names, f"the record names the question of every zero: {names}, "
                                           f"expected {expected_names}")
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")
    finally:
        if program:
            program.kill()
        sound.close()
        fixture.stop()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(out_folder, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
