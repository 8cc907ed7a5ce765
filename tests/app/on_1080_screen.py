"""Runs a command on an X server of its own with one 1920 x 1080 screen and openbox, at a display scale:

    on_1080_screen.py SCALE COMMAND [ARGS...]

The command's exit status is this script's."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from bwtest import PrivateDisplay, end_process  # noqa: E402


def main():
    scale, command = sys.argv[1], sys.argv[2:]
    display = PrivateDisplay(screens=("1920x1080x24",))
    child = None
    try:
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=scale)
        env.pop("QT_AUTO_SCREEN_SCALE_FACTOR", None)
        runtime = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"blankwatch-fit-{os.getpid()}")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        child = subprocess.Popen(command, env=env)
        return child.wait()
    finally:
        if child is not None and child.poll() is None:
            end_process(child, 10)
        display.close()


if __name__ == "__main__":
    sys.exit(main())
