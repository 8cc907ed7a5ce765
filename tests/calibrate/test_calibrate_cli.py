#!/usr/bin/env python3
"""blankwatch-calibrate run as a marker runs it: options and --help, one line a
page, the threshold from ./config.json, the separation and overlap reports on
small page sets, and bad input (each bad file named in Chinese on stderr, the
others measured, exit status 1).

    test_calibrate_cli.py BLANKWATCH_CALIBRATE
"""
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
    def __init__(self, args, cwd=None, user=None):
        extra = {}
        if user is not None:
            extra = {"user": user, "group": user, "extra_groups": []}
        # Without XDG_RUNTIME_DIR Qt has an English warning of its own to give,
        # which must not reach the user.
        env = {name: value for name, value in os.environ.items() if name != "XDG_RUNTIME_DIR"}
        done = subprocess.run([EXE, *args], cwd=cwd, env=env, capture_output=True, timeout=60, **extra)
        self.status = done.returncode
        self.out = done.stdout.decode("utf-8")
        self.err = done.stderr.decode("utf-8")
        # libpng itself writes one line of its own for a damaged PNG, beside ours.
        self.err_lines = [line for line in self.err.splitlines() if not line.startswith("libpng error")]

    def pages(self):
        """(path, marked, total, ratio text, verdict) of each page line."""
        return [tuple(line.split("\t")) for line in self.out.splitlines() if line.count("\t") == 4]

    def verdicts(self):
        return {os.path.basename(page[0]): page[4] for page in self.pages()}

    def __repr__(self):
        return f"status {self.status}\n--- stdout\n{self.out}--- stderr\n{self.err}"


def is_blank(ratio, threshold):
    # Python floats are the same doubles the watch compares.
    return ratio < 1.0 - threshold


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

    def assert_page_lines_consistent(self, run, threshold):
        for path, marked, total, ratio, verdict in run.pages():
            self.assertEqual(int(total), SIZE * SIZE, path)
            self.assertEqual(ratio, f"{int(marked) / int(total):.9f}", path)
            self.assertEqual(verdict, "空白" if is_blank(int(marked) / int(total), threshold) else "非空白", path)


class Options(CalibrateTest):
    def test_help_is_chinese_usage(self):
        for args in (["--help"], ["--threshold", "0.9", "--help"], ["some.png", "--help"]):
            run = Run(args)
            self.assertEqual(run.status, 0, run)
            self.assertIn("用法", run.out)
            for option in ("--threshold", "--blank", "--marked", "--help"):
                self.assertIn(option, run.out)
            self.assertEqual(run.err_lines, [], run)

    def test_bad_command_lines(self):
        page = write(self.path("page.png"), flat())
        folder = os.path.dirname(page)
        cases = [
            (["--frobnicate", page], "--frobnicate"),
            ([page, "--threshold"], "--threshold"),
            (["--threshold", "abc", page], "abc"),
            (["--threshold", "nan", page], "nan"),
            (["--threshold", "0.9", "--threshold", "0.8", page], "--threshold"),
            (["--blank", folder], "--marked"),
            (["--marked", folder], "--blank"),
            (["--blank", folder, "--marked", folder, page], page),
            ([], "图像"),
            (["--threshold", "0.9"], "图像"),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                run = Run(args)
                self.assertEqual(run.status, 2, run)
                self.assertEqual(run.out, "", run)
                self.assert_chinese_errors(run)
                self.assertIn(named, run.err)
                self.assertIn("--help", run.err)

    def test_double_dash_ends_the_options(self):
        page = write(self.path("--odd.png"), column())
        run = Run(["--threshold", "0.99", "--", page], cwd=self.dir)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.pages(), [(page, "100", "10000", "0.010000000", "空白")])


class Measuring(CalibrateTest):
    def test_one_line_a_page_in_the_order_given(self):
        files = [write(self.path("flat.png"), flat()), write(self.path("column.bmp"), column()),
                 write(self.path("strokes.png"), strokes()), write(self.path("flat-again.bmp"), flat(120))]
        run = Run(["--threshold", "0.99", *files])
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err_lines, [], run)
        pages = run.pages()
        self.assertEqual(len(run.out.splitlines()), len(files), run)
        self.assertEqual([page[0] for page in pages], files)
        self.assertEqual(pages[0][1:], ("0", "10000", "0.000000000", "空白"))
        self.assertEqual(pages[1][1:], ("100", "10000", "0.010000000", "空白"))
        self.assertEqual(pages[2][4], "非空白")
        self.assertGreater(int(pages[2][1]), 1000)
        self.assertEqual(pages[3][1:], ("0", "10000", "0.000000000", "空白"))
        self.assert_page_lines_consistent(run, 0.99)

    def test_verdict_follows_the_threshold(self):
        files = {name: write(self.path(name), page) for name, page in
                 (("flat.png", flat()), ("column.png", column()), ("strokes.png", strokes()))}
        # 100 marked of 10 000: 1 - 0.99 lies just above 0.01, so that page is still blank.
        cases = [
            ("0.99", {"flat.png": "空白", "column.png": "空白", "strokes.png": "非空白"}),
            ("0.995", {"flat.png": "空白", "column.png": "非空白", "strokes.png": "非空白"}),
            ("1", {"flat.png": "非空白", "column.png": "非空白", "strokes.png": "非空白"}),
            ("-0.5", {"flat.png": "空白", "column.png": "空白", "strokes.png": "空白"}),
            ("0", {"flat.png": "空白", "column.png": "空白", "strokes.png": "空白"}),
        ]
        for threshold, expected in cases:
            with self.subTest(threshold=threshold):
                run = Run(["--threshold", threshold, *files.values()])
                self.assertEqual(run.status, 0, run)
                self.assertEqual(run.verdicts(), expected)

    def test_threshold_from_config_json_in_the_current_folder(self):
        write(self.path("pages", "column.png"), column())
        for threshold, verdict in (("0.99", "空白"), ("0.995", "非空白")):
            with self.subTest(threshold=threshold):
                write(self.path("config.json"),
                      f'{{"BLANK_THRESHOLD": {threshold}, "CHECK_INTERVAL": 1}}'.encode())
                run = Run([os.path.join("pages", "column.png")], cwd=self.dir)
                self.assertEqual(run.status, 0, run)
                self.assertEqual(run.pages(), [(os.path.join("pages", "column.png"), "100", "10000",
                                                "0.010000000", verdict)])
                # --threshold wins over the file.
                run = Run(["--threshold", "0.5", os.path.join("pages", "column.png")], cwd=self.dir)
                self.assertEqual(run.verdicts(), {"column.png": "空白"})

    def test_config_json_that_cannot_give_a_threshold(self):
        page = write(self.path("column.png"), column())
        cases = [
            ("missing", None),
            ("threshold is text", b'{"BLANK_THRESHOLD": "0.9", "CHECK_INTERVAL": 1}'),
            ("no threshold", b'{"CHECK_INTERVAL": 1}'),
            ("not json", b'{"BLANK_THRESHOLD": 0.9,'),
        ]
        for name, content in cases:
            with self.subTest(name):
                config = self.path("config.json")
                if os.path.exists(config):
                    os.remove(config)
                if content is not None:
                    write(config, content)
                run = Run([page], cwd=self.dir)
                self.assertEqual(run.status, 1, run)
                self.assertEqual(run.out, "", run)
                self.assert_chinese_errors(run)
                self.assertIn("config.json", run.err)
                self.assertIn("--threshold", run.err)


class Reports(CalibrateTest):
    def report(self, run):
        return [line for line in run.out.splitlines() if line.count("\t") != 4]

    def line_starting(self, run, start):
        lines = [line for line in self.report(run) if line.startswith(start)]
        self.assertEqual(len(lines), 1, run)
        return lines[0][len(start):]

    def test_sets_that_separate_get_a_threshold_in_the_gap(self):
        write(self.path("blank", "flat.png"), flat())
        write(self.path("blank", "dark-flat.bmp"), flat(180))
        write(self.path("blank", "noisy.png"), noisy(1))
        write(self.path("marked", "strokes.png"), strokes())
        write(self.path("marked", "more-strokes.bmp"), [row[::-1] for row in strokes()])
        run = Run(["--threshold", "0.5", "--blank", self.path("blank"), "--marked", self.path("marked")])
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err_lines, [], run)
        self.assert_page_lines_consistent(run, 0.5)
        pages = run.pages()
        self.assertEqual(len(pages), 5, run)
        blank = {p[0]: int(p[1]) / int(p[2]) for p in pages if os.sep + "blank" + os.sep in p[0]}
        marked = {p[0]: int(p[1]) / int(p[2]) for p in pages if os.sep + "marked" + os.sep in p[0]}
        self.assertEqual(len(blank), 3, run)
        largest_blank, smallest_marked = max(blank.values()), min(marked.values())
        self.assertLess(largest_blank, smallest_marked, "fixture sets should separate")

        self.assertIn(f"{largest_blank:.9f}", self.line_starting(run, "空白卷中最大的比例: "))
        self.assertIn(self.path("blank", "noisy.png"), self.line_starting(run, "空白卷中最大的比例: "))
        self.assertIn(f"{smallest_marked:.9f}", self.line_starting(run, "作答卷中最小的比例: "))
        suggested = self.line_starting(run, "建议 BLANK_THRESHOLD: ")
        value = float(suggested)
        for ratio in blank.values():
            self.assertTrue(is_blank(ratio, value), (ratio, value))
        for ratio in marked.values():
            self.assertFalse(is_blank(ratio, value), (ratio, value))
        gap = smallest_marked - largest_blank
        self.assertLessEqual(abs((1 - value) - (largest_blank + gap / 2)), gap / 4, "near the middle of the gap")
        self.assertNotIn("没有一个", run.out)

        # The suggestion, used as the threshold, judges each page as promised.
        run = Run(["--threshold", suggested, *blank, *marked])
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.verdicts(), {**{os.path.basename(p): "空白" for p in blank},
                                          **{os.path.basename(p): "非空白" for p in marked}})

    def test_overlapping_sets_name_the_pages_that_would_get_a_false_zero(self):
        write(self.path("blank", "flat.png"), flat())
        write(self.path("blank", "noisy.png"), noisy(7))
        write(self.path("marked", "sparse.png"), column())
        write(self.path("marked", "dense.png"), strokes())
        run = Run(["--threshold", "0.95", "--blank", self.path("blank"), "--marked", self.path("marked")])
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err_lines, [], run)
        ratios = {os.path.basename(p[0]): int(p[1]) / int(p[2]) for p in run.pages()}
        self.assertGreater(ratios["noisy.png"], ratios["sparse.png"], "fixture sets should overlap")
        self.assertGreater(ratios["dense.png"], ratios["noisy.png"], run)

        report = "\n".join(self.report(run))
        self.assertNotIn("建议 BLANK_THRESHOLD", report)
        self.assertIn("没有一个 BLANK_THRESHOLD 能把两组分开", report)
        # Listed as a false zero: the sparse page, with its ratio; never the dense one.
        listed = [line for line in run.out.splitlines()
                  if line.count("\t") == 1 and line.split("\t")[0].startswith(self.path("marked"))]
        self.assertEqual(listed, [f"{self.path('marked', 'sparse.png')}\t{ratios['sparse.png']:.9f}"], run)
        # The threshold that judges every blank page blank, and the false zeros it gives.
        all_blank = re.search(r"若取 BLANK_THRESHOLD (\S+)（每张空白卷都判为空白），以下 1 张作答卷", report)
        self.assertIsNotNone(all_blank, report)
        value = float(all_blank.group(1))
        self.assertTrue(is_blank(ratios["noisy.png"], value) and is_blank(ratios["flat.png"], value))
        self.assertTrue(is_blank(ratios["sparse.png"], value))
        self.assertFalse(is_blank(ratios["dense.png"], value))
        # And the one that spares every written page, with the blank pages it leaves for the marker.
        spare = re.search(r"若取 BLANK_THRESHOLD (\S+)（每张作答卷都判为非空白），2 张空白卷中有 1 张", report)
        self.assertIsNotNone(spare, report)
        value = float(spare.group(1))
        self.assertFalse(is_blank(ratios["sparse.png"], value))
        self.assertTrue(is_blank(ratios["flat.png"], value))
        # At the threshold given, the sparse page would get a zero: said plainly.
        self.assertIn("警告", report)
        self.assertIn("1 张作答卷会被误判为 0 分", report)


class BadInput(CalibrateTest):
    def test_bad_files_are_named_and_the_others_measured(self):
        good = write(self.path("good.png"), column())
        gif = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")
        bad = {
            "missing.png": None,
            "notes.png": b"these are my notes, not a picture\n",
            "empty.bmp": b"",
            "cut.png": png_bytes(noisy(3))[:3000],
            "tiny.gif": gif,
            "folder.png": "dir",
        }
        args = ["--threshold", "0.99"]
        for name, content in bad.items():
            path = self.path(name)
            if content == "dir":
                os.mkdir(path)
            elif content is not None:
                write(path, content)
            args += [path, good]
        run = Run(args)
        self.assertEqual(run.status, 1, run)
        # Each good copy measured, in place, whatever failed before it.
        self.assertEqual(run.pages(), [(good, "100", "10000", "0.010000000", "空白")] * len(bad))
        self.assert_chinese_errors(run, count=len(bad))
        for name, line in zip(bad, run.err_lines):
            self.assertIn(self.path(name), line)

    def test_unreadable_file(self):
        good = write(self.path("good.png"), column())
        locked = write(self.path("locked.png"), column())
        os.chmod(locked, 0)
        user = None
        if os.geteuid() == 0:
            # root reads every file: run the tool as a user who can't read this one.
            os.chmod(self.dir, 0o755)
            os.chmod(good, 0o644)
            user = 65534  # nobody
            try:
                runs_as_nobody = Run(["--help"], user=user).status == 0
            except OSError:
                runs_as_nobody = False
            if not runs_as_nobody:
                self.skipTest("the tool can't be run as nobody here")
        run = Run(["--threshold", "0.99", locked, good], user=user)
        self.assertEqual(run.status, 1, run)
        self.assertEqual([page[0] for page in run.pages()], [good])
        self.assert_chinese_errors(run, count=1)
        self.assertIn(locked, run.err)
        self.assertIn("没有读取权限", run.err)

    def test_bad_files_in_folders_leave_the_report_standing(self):
        write(self.path("blank", "flat.png"), flat())
        write(self.path("blank", "broken.png"), b"not a png at all")
        write(self.path("blank", "Thumbs.db"), b"\x00" * 40)
        os.mkdir(self.path("blank", "older"))
        write(self.path("blank", "older", "ignored.png"), strokes())
        write(self.path("marked", "strokes.png"), strokes())
        write(self.path("marked", "cut.bmp"), bmp_bytes(strokes())[:500])
        run = Run(["--threshold", "0.99", "--blank", self.path("blank"), "--marked", self.path("marked")])
        self.assertEqual(run.status, 1, run)
        self.assertEqual(sorted(os.path.basename(p[0]) for p in run.pages()), ["flat.png", "strokes.png"])
        self.assertIn("建议 BLANK_THRESHOLD: ", run.out)
        self.assert_chinese_errors(run)
        for name in (self.path("blank", "broken.png"), self.path("blank", "Thumbs.db"),
                     self.path("marked", "cut.bmp")):
            self.assertEqual(len([line for line in run.err_lines if name in line]), 1, (name, run))
        self.assertNotIn("ignored.png", run.out + run.err)
        self.assertIn("2 个文件无法读取", run.out)

    def test_folders_that_give_no_page(self):
        write(self.path("good", "strokes.png"), strokes())
        os.mkdir(self.path("empty"))
        write(self.path("only-notes", "notes.txt"), b"hello\n")
        write(self.path("only-broken", "broken.png"), b"not a png at all")
        write(self.path("a-file.png"), flat())
        cases = [
            ("empty folder", self.path("empty")),
            ("no page files", self.path("only-notes")),
            ("no page reads", self.path("only-broken")),
            ("missing folder", self.path("nowhere")),
            ("a file, not a folder", self.path("a-file.png")),
        ]
        for name, folder in cases:
            for blank, marked in ((folder, self.path("good")), (self.path("good"), folder)):
                with self.subTest(name, blank=blank):
                    run = Run(["--threshold", "0.99", "--blank", blank, "--marked", marked])
                    self.assertEqual(run.status, 1, run)
                    self.assertNotIn("建议", run.out)
                    self.assertNotIn("空白卷中最大的比例", run.out)
                    self.assert_chinese_errors(run)
                    self.assertIn(folder, run.err)
                    which = "--blank" if blank == folder else "--marked"
                    self.assertIn(which, run.err)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
