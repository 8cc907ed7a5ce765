"""Every settings fault stops start-up with its own message, a message box and status 1."""

import os
import tempfile
import time

from bwtest import (CONTROL_TITLE, ERROR_TITLE, REGION_TITLE, Program, check, drag, exe_from_args, finish,
                    wait_for_window, windows_named, xdotool)

GOOD = b'{"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 1}'

# name, bytes of config.json (None: no file, "dir": a folder in its place), found before framing?, words expected
CASES = [
    ("missing", None, True, []),
    ("unreadable", "dir", True, []),
    ("not utf-8", b'{"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 1, "note": "\xff\xfe"}', True, ["UTF-8"]),
    ("byte-order mark", b"\xef\xbb\xbf" + GOOD, True, []),
    ("invalid json", b'{\n    "BLANK_THRESHOLD": 0.95,\n    "CHECK_INTERVAL": \n}', True, ["4"]),
    ("not an object", b"[0.95, 1]", False, []),
    ("no BLANK_THRESHOLD", b'{"CHECK_INTERVAL": 1}', False, ["BLANK_THRESHOLD"]),
    ("no CHECK_INTERVAL", b'{"BLANK_THRESHOLD": 0.95}', False, ["CHECK_INTERVAL"]),
    ("threshold is text", b'{"BLANK_THRESHOLD": "0.95", "CHECK_INTERVAL": 1}', False, ["BLANK_THRESHOLD"]),
    ("interval is null", b'{"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": null}', False, ["CHECK_INTERVAL"]),
    ("point of one number", b'{"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 1, "ZERO_SCORE_POSITION": [5]}', False,
     ["ZERO_SCORE_POSITION"]),
]


def run_case(exe, name, content, before_framing, words):
    folder = tempfile.mkdtemp(prefix="blankwatch-e2e-")
    path = os.path.join(folder, "config.json")
    if content == "dir":
        os.mkdir(path)
    elif content is not None:
        with open(path, "wb") as f:
            f.write(content)
    # Without XDG_RUNTIME_DIR Qt has an English warning of its own to give.
    program = Program(exe, folder=folder, env={"XDG_RUNTIME_DIR": ""})
    try:
        if not before_framing:
            wait_for_window(REGION_TITLE)
            check(not program.lines("stderr"), f"{name}: nothing reported before the region is framed")
            time.sleep(0.3)
            drag(100, 100, 300, 300)
        message = program.wait_for_line(lambda line: "config.json" in line, stream="stderr", timeout=10)
        check(message is not None, f"{name}: a message naming config.json on stderr")
        message = message or ""
        for word in words:
            check(word in message, f"{name}: message {message!r} mentions {word!r}")
        box = wait_for_window(ERROR_TITLE)
        # Qt's own Chinese texts are loaded before any box shows, so its button reads 确定 (the texts
        # themselves are checked in test_qt_translations).
        with open(f"/proc/{program.process.pid}/maps") as maps:
            check("qtbase_zh_CN.qm" in maps.read(), f"{name}: Qt's Simplified Chinese translation is loaded")
        if before_framing:
            check(not windows_named(REGION_TITLE), f"{name}: no overlay was shown")
        check(not windows_named(CONTROL_TITLE), f"{name}: no control window")
        xdotool("windowactivate", "--sync", box, check_rc=False)
        time.sleep(0.2)
        xdotool("key", "Return")
        status = program.wait_exit(10)
        check(status == 1, f"{name}: exit status 1, got {status}")
        others = [line for line in program.lines("stderr") if line != message]
        check(not others, f"{name}: nothing but the message on stderr, also got {others!r}")
        return message
    finally:
        program.cleanup()


def main():
    exe = exe_from_args()
    messages = {}
    for name, content, before, words in CASES:
        print(f"-- {name}", flush=True)
        messages[name] = run_case(exe, name, content, before, words)
        print(f"   {messages[name]}", flush=True)
    distinct = {m for m in messages.values() if m}
    check(len(distinct) == len(CASES), f"each cause has its own message: {len(distinct)} of {len(CASES)}")
    finish()


if __name__ == "__main__":
    main()
