# Over 400 lines: the Windows program's end-to-end cases share one installed copy and its Wine desktop.
"""The Windows build end to end under Wine: the zip's blankwatch.exe frames a region, opens its control window,
picks and saves the zero-score point, zeroes a blank page shown by a Windows stand-in and leaves a written one
alone, stops on a broken config.json, and its blankwatch-calibrate.exe judges a page set as the Linux build does.
The package holds every DLL its programs import and every licence they need; blankwatch.exe is a window program.
The installer installs for the user into a folder with Chinese characters and spaces, its Start-menu shortcut
starts the program in the settings folder, which holds the example settings, and its uninstaller removes the
program and keeps the settings. Logging off ends the program.

    test_windows.py PACKAGE_FOLDER SETUP_EXE WIN_FIXTURE_EXE LINUX_CALIBRATE MAKE_PAGE_SET

Runs on the display, Wine prefix, window manager and compositor that scripts/test-windows-program sets up."""

import os
import queue
import re
import struct
import shutil
import stat
import subprocess
import sys
import tempfile
import threading

from bwtest import (CONTROL_TITLE, ERROR_TITLE, REGION_TITLE, Program, answer_close_question, check, click, drag,
                    primary_button_down,
                    finish, pixel, place_control_window, screenshot, user_pause, wait_for_window, wait_until,
                    windows_named, xdotool)
from fixtures import SETTINGS_TEXT, expected_text

PAGE = (100, 100, 400, 300)
BUTTON = (700, 600, 80, 40)
ZERO_POINT = (BUTTON[0] + BUTTON[2] // 2, BUTTON[1] + BUTTON[3] // 2)
# Where no window of the test lies: the overlays' tint shows here.
OPEN_SCREEN = (40, 900)


def wine_launcher(exe, folder):
    """A command that starts the Windows program under Wine, for helpers that take one executable."""
    path = os.path.join(folder, os.path.splitext(os.path.basename(exe))[0] + "-wine")
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec wine "%s" "$@"\n' % exe)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class WinFixture:
    """The Windows stand-in for a marking application: its page, its "0分" button and the clicks it logged."""

    def __init__(self, exe):
        args = ["wine", exe, *map(str, PAGE), *map(str, BUTTON)]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.clicks = []
        threading.Thread(target=self._pump, daemon=True).start()
        self.expect("ready", timeout=60)

    def _pump(self):
        for line in self.process.stdout:
            line = line.strip()
            if line.startswith("click "):
                words = line.split()
                self.clicks.append((int(words[1]), int(words[2]), words[3]))
            else:
                self.lines.put(line)

    def expect(self, line, timeout=20):
        got = self.lines.get(timeout=timeout)
        if got != line:
            raise RuntimeError(f"fixture said {got!r}, expected {line!r}")

    def show(self, kind):
        """A new scan of that kind; returns once it is on the X screen."""
        self.process.stdin.write(kind + "\n")
        self.process.stdin.flush()
        self.expect("page " + kind)

        def shown():
            shot = screenshot()
            dark = any(min(pixel(shot, x, y)) < 120
                       for y in range(PAGE[1] + 30, PAGE[1] + PAGE[3] - 30, 3) for x in range(PAGE[0] + 30, PAGE[0] + 80))
            return dark == (kind == "written")
        if not wait_until(shown, 10):
            raise RuntimeError(f"the {kind} page never showed on the screen")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def wait_for_tint(before, timeout=20.0):
    """Waits until an overlay covers the open screen: its pixel there differs from what showed before."""
    return wait_until(lambda: pixel(screenshot(), *OPEN_SCREEN) != before, timeout)


def frame_page(program):
    before = pixel(screenshot(), *OPEN_SCREEN)
    wait_for_window(REGION_TITLE, timeout=60)
    if not check(wait_for_tint(before), "the region overlay tints the screen"):
        return False
    drag(PAGE[0] + 10, PAGE[1] + 10, PAGE[0] + PAGE[2] - 10, PAGE[1] + PAGE[3] - 10)
    return True


def watch_and_pick(launcher, fixture, scratch):
    # A folder with Chinese characters and spaces: the settings are read and written there.
    folder = tempfile.mkdtemp(prefix="张老师 的设置 ", dir=scratch)
    program = Program(launcher, settings_bytes=SETTINGS_TEXT.replace("\n", "\r\n").encode(), folder=folder)
    try:
        if not frame_page(program):
            return
        window = wait_for_window(CONTROL_TITLE, timeout=30)
        check(not windows_named(REGION_TITLE), "the overlay is gone once the region is framed")
        buttons = place_control_window(window)
        check(len(buttons) == 4, f"the control window shows its four buttons: {buttons}")
        start_at, stop_at, _, pick_at = buttons

        # A pick rewrites config.json with the point, in the program's layout, with Windows line breaks.
        started = len(program.lines())
        before = pixel(screenshot(), *OPEN_SCREEN)
        click(*pick_at)
        check(program.wait_for_line("请点击屏幕上的0分位置...", start=started, timeout=20) is not None,
              "the pick is announced")
        check(wait_for_tint(before), "the picker tints the screen")
        click(*ZERO_POINT)
        line = program.wait_for_line(lambda l: l.startswith("0分坐标已设置为"), start=started, timeout=20)
        check(line == "0分坐标已设置为: (%d, %d)" % ZERO_POINT, f"pick printed {line!r}")
        expected = expected_text(ZERO_POINT).replace(b"\n", b"\r\n")
        check(program.settings_bytes() == expected,
              "config.json after the pick:\n" + repr(program.settings_bytes()))
        check(not fixture.clicks, f"the picking click never reached the stand-in: {fixture.clicks}")

        # A blank page gets one zero, at the picked point.
        fixture.show("blank")
        click(*start_at)
        check(wait_until(lambda: len(fixture.clicks) >= 1, 20), "the blank page is zeroed")
        check(fixture.clicks[:1] == [(*ZERO_POINT, "blank")], f"one click at the zero point: {fixture.clicks}")
        user_pause(3)
        check(len(fixture.clicks) == 1, f"the unchanged blank page is not clicked again: {fixture.clicks}")

        # A written page gets none; the next blank page shows the watch went on meanwhile.
        fixture.show("written")
        user_pause(4)
        check(len(fixture.clicks) == 1, f"no click on the written page: {fixture.clicks}")
        fixture.show("blank")
        check(wait_until(lambda: len(fixture.clicks) >= 2, 20), "the next blank page is zeroed")
        check(fixture.clicks[1:] == [(*ZERO_POINT, "blank")], f"its click: {fixture.clicks[1:]}")

        click(*stop_at)
        second_start(launcher, window)
        xdotool("windowactivate", "--sync", window, check_rc=False)
        xdotool("key", "--clearmodifiers", "alt+F4")
        check(answer_close_question(timeout=20), "closing with the zeros unsaved asks first")
        status = program.wait_exit(20)
        check(status == 0, f"closing the control window without saving exits with 0: {status}")
        check(not program.lines("stderr"), f"nothing on stderr: {program.lines('stderr')}")
    finally:
        program.cleanup()


def second_start(launcher, window):
    """With the control window minimized, a second start brings it back and active, and ends with status 0
    without a box."""
    def shown():
        return str(window) in xdotool("search", "--onlyvisible", "--name", CONTROL_TITLE, check_rc=False).split()

    xdotool("windowminimize", window, check_rc=False)
    check(wait_until(lambda: not shown(), 20), "the control window is minimized")
    second = Program(launcher, settings_bytes=SETTINGS_TEXT.replace("\n", "\r\n").encode())
    try:
        status = second.wait_exit(60)
        check(status == 0, f"the second start ends with status 0: {status} {second.lines('stderr')}")
        check(not windows_named(ERROR_TITLE), "and shows no box")
        check(wait_until(shown, 20), "the first control window is shown again")
        check(wait_until(lambda: xdotool("getactivewindow", check_rc=False).strip() == str(window), 20),
              "and active")
    finally:
        second.cleanup()


def broken_settings(launcher):
    program = Program(launcher, settings_bytes=b'{\r\n    "BLANK_THRESHOLD": 0.95,\r\n    "CHECK_INTERVAL": \r\n}\r\n')
    try:
        message = program.wait_for_line(lambda line: "config.json" in line, stream="stderr", timeout=60)
        check(message is not None, "a message naming config.json on stderr")
        message = message or ""
        check(any("\u4e00" <= c <= "\u9fff" for c in message), f"the message is in Chinese: {message!r}")
        check("4" in message, f"the message names the line: {message!r}")
        box = wait_for_window(ERROR_TITLE, timeout=30)
        check(not windows_named(REGION_TITLE) and not windows_named(CONTROL_TITLE), "no overlay, no control window")
        xdotool("windowactivate", "--sync", box, check_rc=False)
        xdotool("key", "Return")
        status = program.wait_exit(20)
        check(status == 1, f"a broken config.json exits with 1: {status}")
        # A window program's lines reach no console: the log beside config.json keeps them.
        log = os.path.join(program.folder, "blankwatch.log")
        logged = open(log, encoding="utf-8", errors="replace").read() if os.path.isfile(log) else ""
        check(message and message in logged, f"blankwatch.log holds the message: {logged!r}")
    finally:
        program.cleanup()


# DLLs that every Windows from 10 on has in its system folder; anything else a program imports must be in the package.
SYSTEM_DLLS = {
    "advapi32", "authz", "comdlg32", "d3d11", "d3d9", "dwmapi", "dwrite", "dxgi", "gdi32", "imm32", "kernel32", "mpr",
    "msvcrt", "netapi32", "ole32", "oleaut32", "shcore", "shell32", "shlwapi", "user32", "userenv", "uxtheme", "version",
    "winmm", "ws2_32", "wtsapi32",
}

# What each licence's text must say, and so which file must be in licenses/: the shipped DLLs, the code linked into
# the programs, and the runtimes.
LICENCE_PHRASES = {
    "Qt (LGPL 3)": "GNU LESSER GENERAL PUBLIC LICENSE",
    "GPL 3 (Qt, GCC runtime)": "GNU GENERAL PUBLIC LICENSE",
    "GCC Runtime Library Exception": "GCC RUNTIME LIBRARY EXCEPTION",
    "OpenCV (Apache 2.0)": "Apache License",
    "OpenCV's SoftFloat": "SoftFloat",
    "winpthreads (Expat)": "winpthreads",
    "winpthreads' pthread.h (BSD-3-Clause)": "Lockless Inc.",
    "nlohmann/json (MIT)": "Permission is hereby granted, free of charge",
    "zlib": "Jean-loup Gailly",
    "libjpeg in qjpeg.dll": "Independent JPEG Group",
}


def objdump(path, *options):
    return subprocess.run(["x86_64-w64-mingw32-objdump", *options, path], capture_output=True, text=True,
                          check=True).stdout


def version_strings(path):
    """The string values of a program's version information, from its resources, and whether it has an icon."""
    dump = subprocess.run(["x86_64-w64-mingw32-windres", "-J", "coff", "-i", path, "-O", "rc"], capture_output=True,
                          text=True, check=True).stdout
    values = {}
    for name, wide, text in re.findall(r'VALUE "(\w+)", (L?)"((?:[^"\\]|\\.)*)"', dump):
        values[name] = re.sub(r"\\x([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), text) if wide else text
    return values, "RT_GROUP_ICON" in dump


def package_contents(package):
    programs = {"blankwatch.exe": ("Windows GUI", "试卷空白监控系统"),
                "blankwatch-calibrate.exe": ("Windows CUI", "试卷空白监控系统 阈值校准工具")}
    for exe, (subsystem, description) in programs.items():
        header = objdump(os.path.join(package, exe), "-p")
        check(f"({subsystem})" in header, f"{exe} is a {subsystem} program: "
              f"{re.search(r'Subsystem.*', header).group(0) if 'Subsystem' in header else header[:200]}")
        values, icon = version_strings(os.path.join(package, exe))
        check(icon, f"{exe} carries an icon")
        check(values.get("FileDescription") == description and values.get("OriginalFilename") == exe and
              re.fullmatch(r"\d+\.\d+\.\d+", values.get("ProductVersion", "")),
              f"{exe}'s version information: {values}")

    shipped = {}
    for folder, _, names in os.walk(package):
        for name in names:
            if name.lower().endswith((".exe", ".dll")):
                shipped[os.path.join(folder, name)] = name.lower()
    in_package = set(shipped.values())
    for path, name in sorted(shipped.items()):
        imports = re.findall(r"DLL Name: (\S+)", objdump(path, "-p"))
        missing = [dll for dll in imports if dll.lower() not in in_package and
                   dll.lower().removesuffix(".dll") not in SYSTEM_DLLS and not dll.lower().startswith("api-ms-win-")]
        check(not missing, f"{os.path.relpath(path, package)} imports DLLs that are neither shipped nor Windows' own: "
              f"{missing}")

    texts = ""
    for name in sorted(os.listdir(os.path.join(package, "licenses"))):
        with open(os.path.join(package, "licenses", name), encoding="utf-8") as f:
            texts += f.read()
    for licence, phrase in LICENCE_PHRASES.items():
        check(phrase in texts, f"the licence of {licence} is in licenses/ ({phrase!r})")
    with open(os.path.join(package, "licenses", "SOURCES.txt"), encoding="utf-8") as f:
        sources = [line.split()[0] for line in f.read().splitlines() if line.strip()]
    wanted = ["qt6-base", "opencv", "gcc-mingw-w64", "mingw-w64", "libz-mingw-w64", "nlohmann-json3", "qt6-translations"]
    check(all(name in sources for name in wanted), f"SOURCES.txt names one source package a line: {sources}")


def wine_value(name):
    run = subprocess.run(["wine", "cmd", "/c", "echo", "%" + name + "%"], capture_output=True, text=True)
    return run.stdout.strip()


def unix_path(windows):
    return subprocess.run(["winepath", "-u", windows], capture_output=True, text=True, check=True).stdout.strip()


def shortcut_fields(path):
    """A .lnk's (the shell link format) target, working folder and icon. The target is as the link info keeps it:
    in the ANSI code page, which Wine's writes as "?" for each Chinese character; the icon is in full."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    pos = 0x4C
    fields = {}
    if flags & 0x1:  # an item ID list
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    if flags & 0x2:  # link info
        base = struct.unpack_from("<I", data, pos + 0x10)[0]
        fields["target"] = data[pos + base:data.index(b"\0", pos + base)].decode("latin-1")
        pos += struct.unpack_from("<I", data, pos)[0]
    for bit, name in ((0x4, "description"), (0x8, "relative"), (0x10, "working_folder"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            # Wine counts the closing NUL in.
            fields[name] = data[pos + 2:pos + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
            pos += 2 + 2 * count
    return fields


def run_installed(launcher, settings_folder, fixture):
    """Started as the shortcut starts it: frames the page, picks the zero point into the example settings, zeroes
    one blank page."""
    program = Program(launcher, folder=settings_folder, home=tempfile.mkdtemp(prefix="blankwatch-home-"))
    try:
        if not frame_page(program):
            return
        window = wait_for_window(CONTROL_TITLE, timeout=30)
        start_at, stop_at, _, pick_at = place_control_window(window)
        click(*pick_at)
        check(program.wait_for_line("请点击屏幕上的0分位置...", timeout=20) is not None, "the installed program picks")
        before = pixel(screenshot(), *OPEN_SCREEN)
        wait_for_tint(before, 5)
        click(*ZERO_POINT)
        check(program.wait_for_line(lambda l: l.startswith("0分坐标已设置为"), timeout=20) is not None,
              "the point is saved into the settings folder's config.json")
        fixture.clicks.clear()
        fixture.show("blank")
        click(*start_at)
        check(wait_until(lambda: len(fixture.clicks) >= 1, 20), "the installed program zeroes the blank page")
        check(fixture.clicks[:1] == [(*ZERO_POINT, "blank")], f"one click at the zero point: {fixture.clicks}")
        click(*stop_at)
        xdotool("windowactivate", "--sync", window, check_rc=False)
        xdotool("key", "--clearmodifiers", "alt+F4")
        check(answer_close_question(timeout=20), "the installed program asks about the unsaved record")
        check(program.wait_exit(20) == 0, "the installed program exits with 0")
    finally:
        program.kill()


def missing_settings_named(launcher, folder, settings_folder_windows):
    """Started where no config.json is: the message names that folder as Windows spells it and the settings folder."""
    program = Program(launcher, folder=folder, home=tempfile.mkdtemp(prefix="blankwatch-home-"))
    try:
        message = program.wait_for_line(lambda line: "config.json" in line, stream="stderr", timeout=60) or ""
        here = subprocess.run(["winepath", "-w", folder], capture_output=True, text=True).stdout.strip()
        check(f"文件夹 {here} 中查找" in message and settings_folder_windows in message and "/" not in message,
              f"the missing file's message names {here!r} and {settings_folder_windows!r}: {message!r}")
        box = wait_for_window(ERROR_TITLE, timeout=30)
        xdotool("windowactivate", "--sync", box, check_rc=False)
        xdotool("key", "Return")
        check(program.wait_exit(20) == 1, "a missing config.json exits with 1")
        check(not os.path.exists(os.path.join(folder, "blankwatch.log")), "no log in a folder without settings")
    finally:
        program.kill()


def install_and_uninstall(setup_exe, package, fixture, scratch):
    appdata = wine_value("APPDATA")
    user_folder = wine_value("USERPROFILE")
    check(appdata.startswith("C:\\") and user_folder.startswith("C:\\"), f"Wine's folders: {appdata!r}, {user_folder!r}")
    # Chinese characters, as a teacher's folder may have them (spaces too, in the settings folder of the zip's
    # run; the installer's /D= can't be given one through Wine's quoting).
    install_windows = user_folder + "\\张老师的程序\\试卷空白"
    install = unix_path(install_windows)
    settings_windows = appdata + "\\blankwatch"
    settings = unix_path(settings_windows)
    shortcut = os.path.join(unix_path(appdata), "Microsoft", "Windows", "Start Menu", "Programs", "试卷空白监控系统.lnk")
    # What an earlier run of the test left in the prefix.
    shutil.rmtree(settings, ignore_errors=True)
    shutil.rmtree(install, ignore_errors=True)

    run = subprocess.run(["wine", setup_exe, "/S", "/D=" + install_windows], capture_output=True, timeout=300)
    check(run.returncode == 0, f"the installer ends with 0: {run.returncode} {run.stderr[-500:]!r}")
    check(os.path.isfile(os.path.join(install, "blankwatch.exe")) and
          os.path.isfile(os.path.join(install, "uninstall.exe")), f"the program is installed in {install}")
    check(not os.path.exists(os.path.join(install, "config.json")), "no settings beside the installed program")
    with open(os.path.join(package, "config.json"), "rb") as f:
        example = f.read()
    installed_settings = os.path.join(settings, "config.json")
    check(os.path.isfile(installed_settings) and open(installed_settings, "rb").read() == example,
          f"the example settings are in {settings_windows}")
    check(os.path.isfile(shortcut), f"the Start menu has the shortcut {shortcut}")
    if not os.path.isfile(shortcut):
        return
    fields = shortcut_fields(shortcut)
    check(fields.get("working_folder", "").lower() == settings_windows.lower(),
          f"the shortcut starts in the settings folder: {fields}")
    exe_windows = install_windows + "\\blankwatch.exe"
    check(fields.get("target", "").lower() == exe_windows.encode("ascii", "replace").decode().lower(),
          f"the shortcut starts the installed program: {fields}")
    check(fields.get("icon", "").lower() == exe_windows.lower(), f"the shortcut shows the program's icon: {fields}")

    # A folder of its own: the zip's launcher, of the same name, serves later tests.
    target = wine_launcher(os.path.join(install, "blankwatch.exe"), tempfile.mkdtemp(dir=scratch))
    missing_settings_named(target, install, settings_windows)
    run_installed(target, unix_path(fields.get("working_folder", settings_windows)), fixture)
    with open(installed_settings, "rb") as f:
        check(b'"ZERO_SCORE_POSITION"' in f.read(), "the pick went into the settings folder's config.json")
    log = os.path.join(settings, "blankwatch.log")
    check(os.path.isfile(log) and "0分坐标已设置为" in open(log, encoding="utf-8", errors="replace").read(),
          "the program's lines are logged in the settings folder's blankwatch.log")

    # The uninstaller runs on as a copy of itself: its folder going is the sign it is done.
    subprocess.run(["wine", os.path.join(install, "uninstall.exe"), "/S"], capture_output=True, timeout=300)
    check(wait_until(lambda: not os.path.exists(install) and not os.path.exists(shortcut), 120),
          f"the uninstaller removes {install} and the shortcut: "
          f"{os.listdir(install) if os.path.isdir(install) else 'gone'}")
    check(os.path.isfile(installed_settings) and os.path.isfile(log),
          f"the uninstaller keeps the settings folder: {os.listdir(settings) if os.path.isdir(settings) else 'gone'}")

    # Asked to, it removes the settings folder too; a second install keeps the teacher's settings meanwhile.
    with open(installed_settings, "rb") as f:
        picked = f.read()
    run = subprocess.run(["wine", setup_exe, "/S", "/D=" + install_windows], capture_output=True, timeout=300)
    check(run.returncode == 0 and open(installed_settings, "rb").read() == picked,
          "installing again keeps the settings folder's config.json")
    subprocess.run(["wine", os.path.join(install, "uninstall.exe"), "/S", "/REMOVESETTINGS"], capture_output=True,
                   timeout=300)
    check(wait_until(lambda: not os.path.exists(install) and not os.path.exists(settings), 120),
          f"asked to, the uninstaller removes the settings folder too: "
          f"{os.listdir(settings) if os.path.isdir(settings) else 'gone'}")


def calibrate_rows(command, page_set, to_path):
    run = subprocess.run([*command, "--threshold", "0.97", "--window", "12", "--window-limit", "0.18",
                          "--blank", to_path(os.path.join(page_set, "blank")),
                          "--marked", to_path(os.path.join(page_set, "marked"))],
                         capture_output=True, text=True, encoding="utf-8")
    rows = {}
    for line in run.stdout.splitlines():
        fields = line.rstrip("\r").split("\t")
        if len(fields) == 7 and fields[0] != "路径":
            # The column headings are no page. The path differs between the systems; the page's name and every figure must not.
            rows[fields[0].replace("\\", "/").rsplit("/", 1)[-1]] = tuple(fields[1:])
    return run.returncode, rows, run.stderr


def same_verdicts(calibrate_exe, linux_calibrate, make_page_set):
    page_set = tempfile.mkdtemp(prefix="blankwatch-pages-")
    try:
        subprocess.run([make_page_set, page_set, "--count", "4"], check=True, env={**os.environ,
                                                                                   "QT_QPA_PLATFORM": "offscreen"})
        linux_status, linux, _ = calibrate_rows([linux_calibrate], page_set, lambda p: p)
        windows_status, windows, errors = calibrate_rows(["wine", calibrate_exe], page_set, windows_path)
        check(linux_status == 0 and len(linux) >= 40, f"the Linux build measured the set: {linux_status}, {len(linux)}")
        check(windows_status == 0, f"blankwatch-calibrate.exe exits with 0: {windows_status} {errors}")
        check(sorted(windows) == sorted(linux), f"the same pages: {sorted(set(windows) ^ set(linux))}")
        differing = [name for name in linux if windows.get(name) != linux[name]]
        check(not differing, "the same figures and verdicts: " +
              "; ".join(f"{n}: {linux[n]} vs {windows.get(n)}" for n in differing[:5]))
        verdicts = {row[-1] for row in linux.values()}
        check(verdicts == {"空白", "非空白"}, f"the set has pages of both verdicts: {verdicts}")
    finally:
        shutil.rmtree(page_set, ignore_errors=True)


def calibrate_help(calibrate_exe):
    """The tool's help speaks of Windows: the settings folder the Start menu's program uses, not the Linux ones."""
    run = subprocess.run(["wine", calibrate_exe, "--help"], capture_output=True, timeout=120)
    text = run.stdout.decode("utf-8", errors="replace")
    check(run.returncode == 0 and "%APPDATA%\\blankwatch 中的 config.json" in text and "开始菜单" in text,
          f"blankwatch-calibrate.exe --help names %APPDATA%\\blankwatch: {run.returncode} {text[-600:]!r}")
    check(not any(word in text for word in ("~/.config", "XDG_CONFIG_HOME", "blankwatch-launcher")),
          "the help names no Linux folder or launcher")


def log_off(launcher, scratch):
    """Logging off (Wine's end of session: every top-level window is asked, then told) with the control window open:
    the program ends by itself, with status 0."""
    folder = tempfile.mkdtemp(prefix="blankwatch-logoff-", dir=scratch)
    program = Program(launcher, settings_bytes=SETTINGS_TEXT.replace("\n", "\r\n").encode(), folder=folder)
    try:
        try:
            framed = frame_page(program)
        except RuntimeError as error:
            check(False, f"{error}; the program: {program.wait_exit(1)} {program.lines()} {program.lines('stderr')}")
            return
        if not framed:
            return
        wait_for_window(CONTROL_TITLE, timeout=30)
        ended = subprocess.run(["wine", "wineboot", "--end-session"], capture_output=True, timeout=120)
        status = program.wait_exit(60)
        check(status == 0, f"logging off ends the program with status 0: {status} (wineboot: {ended.returncode})")
        check(not primary_button_down(), "and leaves no button held")
    finally:
        program.cleanup()


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    package, setup_exe, fixture_exe, linux_calibrate, make_page_set = map(os.path.abspath, sys.argv[1:])
    scratch = tempfile.mkdtemp(prefix="blankwatch-wine-")
    launcher = wine_launcher(os.path.join(package, "blankwatch.exe"), scratch)
    try:
        package_contents(package)
        broken_settings(launcher)
        fixture = WinFixture(fixture_exe)
        try:
            watch_and_pick(launcher, fixture, scratch)
            install_and_uninstall(setup_exe, package, fixture, scratch)
        finally:
            fixture.stop()
        same_verdicts(os.path.join(package, "blankwatch-calibrate.exe"), linux_calibrate, make_page_set)
        calibrate_help(os.path.join(package, "blankwatch-calibrate.exe"))
        # Last: the end of the session ends every program of the Wine server.
        log_off(launcher, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
