"""The record of zeros: saved whole or said to be incomplete, never a folder that only looks complete; closing,
or a log-off, with zeros unsaved asks first."""

import csv
import glob
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from bwtest import (CLOSE_QUESTION_TITLE, CONTROL_TITLE, Program, answer_close_question, check, click,
                    client_geometry, close_window, exe_from_args, finish, frame_region, move, place_control_window,
                    secondary_button_centres, wait_for_window, wait_until, windows_named, xdotool)
from fixtures import Fixture, PAGE, ZERO_POINT, wait_clicks

SETTINGS = {"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 0.2, "ZERO_SCORE_POSITION": list(ZERO_POINT)}
REGION = (PAGE[0] + 10, PAGE[1] + 10, PAGE[2] - 20, PAGE[3] - 20)
FOLDER_DIALOG_TITLE = "选择保存空白卷记录的文件夹"
SAVED_TITLE = "试卷空白监控系统 - 记录已保存"
FAILED_TITLE = "试卷空白监控系统 - 记录没有保存"
RECORD_TITLE = "空白卷记录（共 {} 张）"
CSV_NAME = "空白卷记录.csv"
# The name of a whole save; an unfinished one ends in "_未完成".
COMPLETE_NAME = re.compile(r"^空白卷记录_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(_\d+)?$")
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")


class SmallDisk:
    """A file system with room for exactly `free_pages` pages of file data: a tmpfs, or, where this process may
    not mount one, an ext2 image through FUSE (whose folders take room too, so its limit is less exact)."""

    def __init__(self, free_pages):
        self.path = tempfile.mkdtemp(prefix="blankwatch-small-disk-")
        self.image = None
        self.exact = True
        # One page of filler: a tmpfs of size 0 would have no limit at all.
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={(free_pages + 1) * PAGE_SIZE},mode=0777",
                                  "tmpfs", self.path], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.exact = False
            self._mount_fuse(free_pages, mounted.stderr.strip())
        self._fill(PAGE_SIZE if self.exact else None)

    def _mount_fuse(self, free_pages, tmpfs_error):
        if shutil.which("fuse2fs") is None or shutil.which("mke2fs") is None:
            raise SkipTest(f"no small file system to fill: mount -t tmpfs failed ({tmpfs_error}), and fuse2fs "
                           "(package fuse2fs) is not installed")
        self.image = self.path + ".img"
        subprocess.run(["mke2fs", "-q", "-F", "-t", "ext2", "-b", "4096", "-m", "0", self.image, "2M"], check=True,
                       capture_output=True)
        fused = subprocess.run(["fuse2fs", self.image, self.path, "-o", "fakeroot"], capture_output=True, text=True)
        if fused.returncode != 0:
            raise SkipTest(f"no small file system to fill: mount -t tmpfs failed ({tmpfs_error}), fuse2fs failed "
                           f"({fused.stderr.strip()})")
        self.free_pages = free_pages

    def _fill(self, size):
        with open(os.path.join(self.path, "filler"), "wb") as f:
            if size is not None:
                f.write(b"\0" * size)
            else:
                # Fills all but the pages wanted, a folder's block included.
                free = os.statvfs(self.path).f_bavail - self.free_pages - 1
                f.write(b"\0" * max(0, free) * PAGE_SIZE)

    def close(self):
        if self.image:
            unmount = shutil.which("fusermount3") or shutil.which("fusermount")
            subprocess.run([unmount, "-u", self.path] if unmount else ["umount", self.path], capture_output=True)
            os.remove(self.image)
        else:
            subprocess.run(["umount", self.path], capture_output=True)
        shutil.rmtree(self.path, ignore_errors=True)


class SkipTest(Exception):
    pass


def pages(size):
    return max(1, -(-size // PAGE_SIZE))


def record_buttons(window):
    """The centres of "查看记录" and "保存记录…", found anew: a status line shown moves them."""
    xdotool("windowactivate", "--sync", window, check_rc=False)
    # Off every button: one under the pointer is drawn in another colour.
    xdotool("mousemove", "--sync", 5, 1000)
    # Sample, record and example buttons: all their rows, or something still covers the window. The record's
    # row is the last but one.
    rows = wait_until(lambda: (lambda r: r if len(r) >= 3 else None)(secondary_button_centres(window)), 10)
    if not rows:
        raise RuntimeError(f"the record buttons are not found: {secondary_button_centres(window)}")
    return rows[-2]


def main_button(window, index):
    """The centre of one of the four main buttons (开始监控, 停止监控, ...), found anew."""
    return place_control_window(window)[index]


def save_into(window, folder):
    """Clicks "保存记录…", and in the folder dialog picks `folder` (None: takes the folder it opened on)."""
    click(*record_buttons(window)[1])
    answer_folder_dialog(folder)


def answer_folder_dialog(folder):
    dialog = wait_until(lambda: windows_named(FOLDER_DIALOG_TITLE), 10)
    if not check(dialog, "the folder dialog opens"):
        return
    xdotool("windowactivate", "--sync", dialog[0], check_rc=False)
    if folder is not None:
        xdotool("key", "ctrl+a")
        xdotool("type", folder)
    xdotool("key", "Return")
    check(wait_until(lambda: not windows_named(FOLDER_DIALOG_TITLE), 10), "the folder dialog closes")


def dismiss(title):
    boxes = wait_until(lambda: windows_named(title), 10)
    if boxes:
        xdotool("windowactivate", "--sync", boxes[0], check_rc=False)
        xdotool("key", "Return")
        wait_until(lambda: not windows_named(title), 5)
    return boxes


def files_of(folder):
    """{name: bytes} of the files in a folder."""
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def written_order(folder):
    """The files of a whole save in the order they are written: the images as the table lists them, then it."""
    with open(os.path.join(folder, CSV_NAME), "rb") as f:
        rows = list(csv.reader(io.StringIO(f.read()[3:].decode("utf-8"))))[1:]
    return [row[9] for row in rows if row[9]] + [CSV_NAME]


def check_whole(folder, zeros):
    files = files_of(folder)
    order = written_order(folder)
    check(len(order) == zeros + 1 and sorted(files) == sorted(order),
          f"{os.path.basename(folder)}: one image per zero and the table: {sorted(files)}")
    check(all(files.values()), "no empty file")
    return files, order


class SessionManager:
    """xsm, the X session manager, in a home of its own: its clients learn its address from SESSION_MANAGER."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="blankwatch-session-")
        script = os.path.join(self.home, "tell-address")
        with open(script, "w") as f:
            f.write('#!/bin/sh\necho $$ > "$HOME/client.pid"\n'
                    'env > "$HOME/session.env.part" && mv "$HOME/session.env.part" "$HOME/session.env"\n'
                    'exec sleep 100000\n')
        os.chmod(script, 0o755)
        with open(os.path.join(self.home, ".xsmstartup"), "w") as f:
            f.write(script + "\n")
        self.process = subprocess.Popen(["xsm"], env=dict(os.environ, HOME=self.home), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        env_file = os.path.join(self.home, "session.env")
        if not wait_until(lambda: os.path.exists(env_file), 20):
            raise RuntimeError("xsm started no client")
        with open(env_file) as f:
            address = [line.split("=", 1)[1].strip() for line in f if line.startswith("SESSION_MANAGER=")]
        self.env = {"SESSION_MANAGER": address[0], "ICEAUTHORITY": os.path.join(self.home, ".ICEauthority")}
        self.window = wait_for_window("xsm: Default", 20)

    def log_off(self):
        """Its Shutdown, as the teacher's log-off: the menu button, then the dialog's own Shutdown button (the
        interaction style "Any" lets programs ask)."""
        xdotool("windowactivate", "--sync", self.window, check_rc=False)
        x, y, width, height = client_geometry(self.window)
        move(x + width * 3 // 4, y + height * 3 // 4)
        xdotool("mousedown", 1)
        move(x + width * 3 // 4, y + height * 3 // 4 + 20)
        xdotool("mouseup", 1)
        dialog = wait_until(lambda: windows_named("Shutdown"), 10)
        if not check(dialog, "the session manager's shutdown dialog opens"):
            return
        dx, dy, _, _ = client_geometry(dialog[0])
        # The session needs a name to be saved under.
        click(dx + 170, dy + 17)
        xdotool("type", "marking")
        click(dx + 48, dy + 136)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        # The client it started, by the id it wrote.
        try:
            with open(os.path.join(self.home, "client.pid")) as f:
                os.kill(int(f.read()), signal.SIGKILL)
        except (OSError, ValueError):
            pass
        shutil.rmtree(self.home, ignore_errors=True)


def a_log_off_asks_first(exe, fixture):
    """A log-off with zeros unsaved asks the same question; "cancel" stops the log-off and keeps the program."""
    if shutil.which("xsm") is None:
        print("SKIP: a log-off needs a session manager: xsm (package x11-session-utils) is not installed", flush=True)
        return
    session = SessionManager()
    program = Program(exe, settings=SETTINGS, env=session.env)
    try:
        fixture.show("written")
        frame_region(program, REGION[0], REGION[1], REGION[0] + REGION[2], REGION[1] + REGION[3])
        window = wait_for_window(CONTROL_TITLE)
        clicks = len(fixture.clicks)
        click(*main_button(window, 0))
        fixture.show("scan 8")
        check(wait_clicks(fixture, clicks + 1, 8), "scan 8 is zeroed")
        fixture.show("written")
        click(*main_button(window, 1))

        session.log_off()
        check(answer_close_question("Escape", timeout=20), "a log-off with unsaved zeros asks first")
        # The session manager learns of it: its shutdown did not go through.
        failure = wait_until(lambda: windows_named("Save Failure"), 10)
        check(failure, "the session manager is told the log-off was cancelled")
        check(program.wait_exit(1.0) is None, "cancelled: the program runs on")
        check(windows_named(CONTROL_TITLE), "with its window")
        check(session.process.poll() is None, "and the session goes on")

        # Its notice dismissed and asked again, closing without saving lets the log-off end the program.
        if failure:
            fx, fy, _, _ = client_geometry(failure[0])
            click(fx + 21, fy + 99)
            wait_until(lambda: not windows_named("Save Failure"), 5)
        session.log_off()
        check(answer_close_question("alt+n", timeout=20), "the next log-off asks again")
        status = program.wait_exit(20)
        check(status == 0, f"closed without saving, the log-off ends the program with 0: {status}")
    finally:
        program.cleanup()
        session.close()


def main():
    exe = exe_from_args()
    fixture = Fixture(sys.argv[2])
    program = Program(exe, settings=SETTINGS)
    free_folder = tempfile.mkdtemp(prefix="blankwatch-free-")
    try:
        a_record_kept_until_saved(program, fixture, free_folder)
        program.cleanup()
        a_log_off_asks_first(exe, fixture)
    finally:
        program.cleanup()
        fixture.stop()
        shutil.rmtree(free_folder, ignore_errors=True)
    finish()


# Over 80 lines: one session acted out in order; each step needs the state the last one left.
def a_record_kept_until_saved(program, fixture, free_folder):
    # The teacher opens the marking page first, then frames it.
    fixture.show("written")
    frame_region(program, REGION[0], REGION[1], REGION[0] + REGION[2], REGION[1] + REGION[3])
    window = wait_for_window(CONTROL_TITLE)
    click(*main_button(window, 0))
    zeros = 0
    for scan in range(1, 7):
        fixture.show(f"scan {scan}")
        zeros += 1
        check(wait_clicks(fixture, zeros, 8), f"scan {scan} is zeroed")
    fixture.show("written")
    click(*main_button(window, 1))

    # Closing with zeros unsaved asks; "cancel" keeps the program and its record.
    close_window(window)
    question = wait_until(lambda: windows_named(CLOSE_QUESTION_TITLE), 10)
    check(question, "closing with unsaved zeros asks first")
    if question:
        xdotool("windowactivate", "--sync", question[0], check_rc=False)
        xdotool("key", "Escape")
        check(wait_until(lambda: not windows_named(CLOSE_QUESTION_TITLE), 5), "Escape answers it")
    check(program.wait_exit(1.0) is None, f"cancelled: the program runs on ({program.process.poll()})")
    check(windows_named(CONTROL_TITLE), "and its window stays")
    click(*record_buttons(window)[0])
    record_window = wait_until(lambda: windows_named(RECORD_TITLE.format(zeros)), 5)
    check(record_window, f"the record still lists the {zeros} zeros")
    if record_window:
        xdotool("windowclose", record_window[0], check_rc=False)
        wait_until(lambda: not windows_named(RECORD_TITLE.format(zeros)), 5)

    # The folder dialog opens on a folder that exists (home: there is no Documents): Enter saves there.
    save_into(window, None)
    check(dismiss(SAVED_TITLE), "the save into the folder offered is confirmed")
    saved = glob.glob(os.path.join(program.home, "空白卷记录_*"))
    if not check(len(saved) == 1 and COMPLETE_NAME.match(os.path.basename(saved[0])),
                 f"saved into the home folder, under a whole name: {os.listdir(program.home)}"):
        return
    reference, order = check_whole(saved[0], zeros)
    need = [pages(len(reference[name])) for name in order]

    # A disk that fills part way through: said so, nothing looks whole, and the files written are whole.
    for case, free in (("no room at all", 0), ("room for half the images", sum(need[:3])),
                       ("room for every image but not the table", sum(need[:-1]))):
        print(f"-- {case}: {free} pages free", flush=True)
        try:
            disk = SmallDisk(free)
        except SkipTest as reason:
            print(f"SKIP: {reason}", flush=True)
            break
        try:
            said = len(program.lines("stderr"))
            save_into(window, disk.path)
            check(dismiss(FAILED_TITLE), f"{case}: a box says the record was not saved")
            check(not windows_named(SAVED_TITLE), f"{case}: no box says it was saved")
            message = program.wait_for_line(lambda line: "没有完整保存" in line, stream="stderr", start=said)
            print(f"   {message}", flush=True)
            check(message and "磁盘已满" in message, f"{case}: the message names the full disk: {message!r}")
            folders = [n for n in os.listdir(disk.path) if n != "filler"]
            check(not [n for n in folders if COMPLETE_NAME.match(n)],
                  f"{case}: no folder looks like a whole record: {folders}")
            if free == 0:
                check(not folders, f"{case}: nothing written, no folder left: {folders}")
            else:
                check(len(folders) == 1 and folders[0].endswith("_未完成"),
                      f"{case}: what was written sits in one folder named unfinished: {folders}")
            if len(folders) > 1:
                continue
            written = files_of(os.path.join(disk.path, folders[0])) if folders else {}
            count = len(written)
            check(sorted(written) == sorted(order[:count]), f"{case}: the files written come first in order: "
                                                            f"{sorted(written)}")
            check(all(written[n] == reference[n] for n in written), f"{case}: each file written is whole")
            if disk.exact:
                expected = next(i for i in range(len(order) + 1) if sum(need[:i + 1]) > free)
                check(count == expected, f"{case}: {expected} files fit, {count} were written")
            check(message and f"已写入 {count} 个文件" in message, f"{case}: says how many were written")
            missing = order[count]
            check(message and missing in message, f"{case}: names the first file not written ({missing})")
            if count < len(order) - 1:
                check(message and f"图像 {len(order) - 1 - count} 张" in message and order[-2] in message,
                      f"{case}: names the images not written, to the last")
            check(message and CSV_NAME in message, f"{case}: and the table")
        finally:
            disk.close()
    check(program.process.poll() is None, "the program runs on after the failed saves")

    # One more zero, unsaved: closing asks, and saving from there into a free folder writes everything.
    click(*main_button(window, 0))
    fixture.show("scan 7")
    zeros += 1
    check(wait_clicks(fixture, zeros, 8), "scan 7 is zeroed")
    fixture.show("written")
    click(*main_button(window, 1))
    close_window(window)
    question = wait_until(lambda: windows_named(CLOSE_QUESTION_TITLE), 10)
    check(question, "closing asks again: a zero came since the save")
    if question:
        xdotool("windowactivate", "--sync", question[0], check_rc=False)
        xdotool("key", "alt+s")
        answer_folder_dialog(free_folder)
    status = program.wait_exit(20)
    check(status == 0, f"saved from the question, the program ends with 0: {status}")
    saved = glob.glob(os.path.join(free_folder, "*"))
    check(len(saved) == 1 and COMPLETE_NAME.match(os.path.basename(saved[0])),
          f"the save into a free folder is whole: {os.listdir(free_folder)}")
    if saved:
        files, order_now = check_whole(saved[0], zeros)
        check(all(files[name] == reference[name] for name in order[:-1]),
              "the images of the earlier zeros are the same as in the first save")


if __name__ == "__main__":
    main()
