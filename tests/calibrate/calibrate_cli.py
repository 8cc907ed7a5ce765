"""What the command-line tests of blankwatch-calibrate share: fixture pages
written as PNG or BMP, a run of the tool with no settings file of the machine's
user in reach, and the watch's rule computed in Python."""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

EXE = ""
CJK = re.compile("[\u4e00-\u9fff]")
SIZE = 100  # every fixture page is SIZE x SIZE
# No settings file of the machine's user may leak into a run.
NO_SETTINGS_HOME = tempfile.mkdtemp(prefix="blankwatch-calibrate-home-")
DARK_MEAN_GRAY = 160


# ---- fixture pages: rows of gray values, written as PNG or BMP ----

def flat(level=250):
    return [[level] * SIZE for _ in range(SIZE)]


def column():
    """White with one column of gray 240: exactly one marked pixel a row (100)."""
    rows = flat(255)
    for row in rows:
        row[20] = 240
    return rows


def strokes():
    """Dense writing: dark slanted lines across the page."""
    rows = flat(245)
    for start in range(-60, SIZE, 12):
        for y in range(10, SIZE - 10):
            for width in range(2):
                x = start + y // 2 + width
                if 0 <= x < SIZE:
                    rows[y][x] = 40
    return rows


def noisy(seed):
    """Blank paper under heavy sensor noise."""
    generator = random.Random(seed)
    return [[generator.randint(240, 255) for _ in range(SIZE)] for _ in range(SIZE)]


def png_bytes(rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 0, 0, 0, 0)  # 8-bit gray
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def bmp_bytes(rows):
    width, height = len(rows[0]), len(rows)
    stride = (width * 3 + 3) // 4 * 4
    pixels = b"".join(bytes(v for value in row for v in (value, value, value)).ljust(stride, b"\x00")
                      for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, list):
        data = bmp_bytes(data) if path.endswith(".bmp") else png_bytes(data)
    with open(path, "wb") as f:
        f.write(data)
    return path


# ---- running the tool ----

class Run:
    def __init__(self, args, cwd=None, user=None, env=None):
        extra = {}
        if user is not None:
            extra = {"user": user, "group": user, "extra_groups": []}
        # Without XDG_RUNTIME_DIR Qt has an English warning of its own to give,
        # which must not reach the user.
        environment = {name: value for name, value in os.environ.items()
                       if name not in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME")}
        environment["HOME"] = NO_SETTINGS_HOME
        environment.update(env or {})
        environment = {name: value for name, value in environment.items() if value is not None}
        done = subprocess.run([EXE, *args], cwd=cwd, env=environment, capture_output=True, timeout=60, **extra)
        self.status = done.returncode
        self.out = done.stdout.decode("utf-8")
        self.err = done.stderr.decode("utf-8")
        self.err_lines = self.err.splitlines()

    def pages(self):
        """(path, marked, total, ratio, window share, mean gray, verdict) of each page line."""
        return [tuple(line.split("\t")) for line in self.out.splitlines()
                if line.count("\t") == 6 and not line.startswith("路径\t")]

    def verdicts(self):
        return {os.path.basename(page[0]): page[6] for page in self.pages()}

    def judged_by(self):
        lines = [line for line in self.out.splitlines() if line.startswith("判断依据: ")]
        return lines[0] if len(lines) == 1 else None

    def __repr__(self):
        return f"status {self.status}\n--- stdout\n{self.out}--- stderr\n{self.err}"


def is_blank(ratio, threshold, window_share=0.0, window_limit=1.0, mean_gray=255.0):
    # Python floats are the same doubles the watch compares.
    return ratio < 1.0 - threshold and not window_share > window_limit and not mean_gray < DARK_MEAN_GRAY


class CalibrateTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="blankwatch-calibrate-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def assert_chinese_errors(self, run, count=None):
        self.assertTrue(run.err_lines, run)
        for line in run.err_lines:
            self.assertRegex(line, CJK, run)
        if count is not None:
            self.assertEqual(len(run.err_lines), count, run)

    def assert_page_lines_consistent(self, run, threshold, window_limit):
        for path, marked, total, ratio, window, mean, verdict in run.pages():
            self.assertEqual(int(total), SIZE * SIZE, path)
            self.assertEqual(ratio, f"{int(marked) / int(total):.9f}", path)
            # Windows of 12 x 12 hold multiples of 1/144; the six decimals keep them apart.
            in_window = round(float(window) * 144)
            self.assertEqual(window, f"{in_window / 144:.6f}", path)
            blank = is_blank(int(marked) / int(total), threshold, in_window / 144, window_limit, float(mean))
            self.assertEqual(verdict, "空白" if blank else "非空白", path)


COLUMN_MEAN = f"{(255 * 9900 + 240 * 100) / 10000:.1f}"
# The column page: 100 marked pixels, a 12 x 12 window holds 12 of them.
COLUMN = ("100", "10000", "0.010000000", f"{12 / 144:.6f}", COLUMN_MEAN)




def run_tests():
    """Runs the calling script's tests against the tool named first on the command line."""
    global EXE
    if len(sys.argv) < 2:
        sys.exit("usage: " + os.path.basename(sys.argv[0]) + " BLANKWATCH_CALIBRATE")
    EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main(module="__main__", verbosity=2)
