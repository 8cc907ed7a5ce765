"""Runs one command on an X server of its own (Xvfb 1280x1024 with openbox), so that tests which
use the screen, the pointer and the keyboard can run side by side without seeing each other.

    own_display.py COMMAND [ARGS...]

The server goes away with the command; the command's exit status is this script's."""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from bwtest import PrivateDisplay, end_process  # noqa: E402


def main():
    command = sys.argv[1:]
    if not command:
        raise SystemExit("usage: own_display.py COMMAND [ARGS...]")
    # Listing a test program's cases (at build time) needs no display.
    if "--gtest_list_tests" in command:
        os.execvp(command[0], command)

    # Stopped by ctest (a timeout) or by hand, the command goes first, then the server.
    def stop(signum, _frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)

    display = PrivateDisplay()
    child = None
    try:
        print(f"own display: {display.name}", flush=True)
        child = subprocess.Popen(command)
        status = child.wait()
        return 128 - status if status < 0 else status
    finally:
        if child is not None and child.poll() is None:
            end_process(child, 10)
        display.close()


if __name__ == "__main__":
    sys.exit(main())
