#!/usr/bin/env python3
"""blankwatch-calibrate run as a marker runs it: options and --help, one line a
page judged by the watch's full decision, the settings from ./config.json or
the launcher's settings file, the advice on small page sets, and bad input
(each bad file named in Chinese on stderr, the others measured, exit status 1).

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
        return [tuple(line.split("\t")) for line in self.out.splitlines() if line.count("\t") == 6]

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


class Options(CalibrateTest):
    def test_help_is_chinese_usage(self):
        for args in (["--help"], ["--threshold", "0.9", "--help"], ["some.png", "--help"]):
            run = Run(args)
            self.assertEqual(run.status, 0, run)
            self.assertIn("用法", run.out)
            for option in ("--threshold", "--window", "--window-limit", "--blank", "--marked", "--help"):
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
            (["--window", "abc", page], "abc"),
            (["--window", "2", page], "--window"),
            (["--window", "12.5", page], "12.5"),
            (["--window-limit", "inf", page], "inf"),
            (["--window-limit", "0.2", "--window-limit", "0.3", page], "--window-limit"),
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
        run = Run(["--threshold", "0.99", "--window", "12", "--", page], cwd=self.dir)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.pages(), [(page, *COLUMN, "空白")])


class Measuring(CalibrateTest):
    def test_one_line_a_page_in_the_order_given(self):
        files = [write(self.path("flat.png"), flat()), write(self.path("column.bmp"), column()),
                 write(self.path("strokes.png"), strokes()), write(self.path("flat-dark.bmp"), flat(120))]
        run = Run(["--threshold", "0.99", "--window", "12", "--window-limit", "0.2", *files])
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err_lines, [], run)
        self.assertEqual(run.out.splitlines()[0],
                         "判断依据: BLANK_THRESHOLD 0.99（--threshold）、MARK_WINDOW 12（--window）、"
                         "MARK_WINDOW_LIMIT 0.2（--window-limit）")
        pages = run.pages()
        self.assertEqual(len(run.out.splitlines()), 1 + len(files), run)
        self.assertEqual([page[0] for page in pages], files)
        self.assertEqual(pages[0][1:], ("0", "10000", "0.000000000", "0.000000", "250.0", "空白"))
        self.assertEqual(pages[1][1:], (*COLUMN, "空白"))
        self.assertEqual(pages[2][6], "非空白")
        self.assertGreater(int(pages[2][1]), 1000)
        # Uniform, but far too dark for paper.
        self.assertEqual(pages[3][1:], ("0", "10000", "0.000000000", "0.000000", "120.0", "非空白"))
        self.assert_page_lines_consistent(run, 0.99, 0.2)

    def test_verdict_follows_the_threshold_and_the_window_limit(self):
        files = {name: write(self.path(name), page) for name, page in
                 (("flat.png", flat()), ("column.png", column()), ("strokes.png", strokes()))}
        # 100 marked of 10 000: 1 - 0.99 lies just above 0.01, so that page is still blank.
        # Its most marked window holds 12 of 144 pixels, 0.0833.
        cases = [
            (["--threshold", "0.99", "--window-limit", "1"], {"flat.png": "空白", "column.png": "空白", "strokes.png": "非空白"}),
            (["--threshold", "0.995", "--window-limit", "1"], {"flat.png": "空白", "column.png": "非空白", "strokes.png": "非空白"}),
            (["--threshold", "1", "--window-limit", "1"], {"flat.png": "非空白", "column.png": "非空白", "strokes.png": "非空白"}),
            (["--threshold", "-0.5", "--window-limit", "1"], {"flat.png": "空白", "column.png": "空白", "strokes.png": "空白"}),
            (["--threshold", "-0.5", "--window-limit", "0.0834"], {"flat.png": "空白", "column.png": "空白", "strokes.png": "非空白"}),
            (["--threshold", "-0.5", "--window-limit", "0.0833"], {"flat.png": "空白", "column.png": "非空白", "strokes.png": "非空白"}),
            (["--threshold", "-0.5", "--window", "100", "--window-limit", "0.01"], {"flat.png": "空白", "column.png": "空白", "strokes.png": "非空白"}),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                window = [] if "--window" in options else ["--window", "12"]
                run = Run([*options, *window, *files.values()])
                self.assertEqual(run.status, 0, run)
                self.assertEqual(run.verdicts(), expected)

    def test_settings_from_config_json_in_the_current_folder(self):
        write(self.path("pages", "column.png"), column())
        page = os.path.join("pages", "column.png")
        for threshold, verdict in (("0.99", "空白"), ("0.995", "非空白")):
            with self.subTest(threshold=threshold):
                write(self.path("config.json"),
                      f'{{"BLANK_THRESHOLD": {threshold}, "CHECK_INTERVAL": 1, "MARK_WINDOW": 12}}'.encode())
                run = Run([page], cwd=self.dir)
                self.assertEqual(run.status, 0, run)
                self.assertEqual(run.pages(), [(page, *COLUMN, verdict)])
                config = os.path.realpath(self.path("config.json"))
                self.assertIn(f"BLANK_THRESHOLD {threshold}（{config}）", run.judged_by())
                self.assertIn(f"MARK_WINDOW 12（{config}）", run.judged_by())
                # --threshold wins over the file; the rest still comes from it.
                run = Run(["--threshold", "0.5", page], cwd=self.dir)
                self.assertEqual(run.verdicts(), {"column.png": "空白"})
                self.assertIn("BLANK_THRESHOLD 0.5（--threshold）", run.judged_by())
                self.assertIn(f"MARK_WINDOW 12（{config}）", run.judged_by())

    def test_settings_of_the_launcher_when_the_folder_has_none(self):
        page = write(self.path("pages", "column.png"), column())
        home = self.path("home")
        xdg = self.path("xdg")
        write(os.path.join(home, ".config", "blankwatch", "config.json"),
              b'{"BLANK_THRESHOLD": 0.995, "CHECK_INTERVAL": 1, "MARK_WINDOW": 12}')
        write(os.path.join(xdg, "blankwatch", "config.json"),
              b'{"BLANK_THRESHOLD": 0.99, "CHECK_INTERVAL": 1, "MARK_WINDOW": 12, "MARK_WINDOW_LIMIT": 0.08}')
        cases = [
            ("home", {"HOME": home}, os.path.join(home, ".config", "blankwatch", "config.json"), "非空白"),
            ("XDG_CONFIG_HOME", {"HOME": home, "XDG_CONFIG_HOME": xdg},
             os.path.join(xdg, "blankwatch", "config.json"), "非空白"),
            ("relative XDG_CONFIG_HOME is ignored", {"HOME": home, "XDG_CONFIG_HOME": "xdg"},
             os.path.join(home, ".config", "blankwatch", "config.json"), "非空白"),
        ]
        for name, env, read, verdict in cases:
            with self.subTest(name):
                run = Run([page], cwd=self.path("pages"), env=env)
                self.assertEqual(run.status, 0, run)
                self.assertEqual(run.verdicts(), {"column.png": verdict})
                self.assertIn(f"（{read}）", run.judged_by())
        # The window limit of 0.08 from XDG_CONFIG_HOME's file is what turns the column page down.
        run = Run(["--window-limit", "0.09", page], cwd=self.path("pages"), env={"XDG_CONFIG_HOME": xdg})
        self.assertEqual(run.verdicts(), {"column.png": "空白"})

    def test_settings_that_cannot_give_a_threshold(self):
        page = write(self.path("column.png"), column())
        cases = [
            ("missing", None, "找不到设置文件"),
            ("threshold is text", b'{"BLANK_THRESHOLD": "0.9", "CHECK_INTERVAL": 1}', "BLANK_THRESHOLD"),
            ("no threshold", b'{"CHECK_INTERVAL": 1}', "BLANK_THRESHOLD"),
            ("not json", b'{"BLANK_THRESHOLD": 0.9,', "config.json"),
            ("window out of range", b'{"BLANK_THRESHOLD": 0.9, "CHECK_INTERVAL": 1, "MARK_WINDOW": 1}', "MARK_WINDOW"),
        ]
        for name, content, named in cases:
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
                self.assertIn(named, run.err)
                self.assertIn("--threshold", run.err)


class Reports(CalibrateTest):
    def report(self, run):
        return [line for line in run.out.splitlines() if line.count("\t") != 6]

    def line_starting(self, run, start):
        lines = [line for line in self.report(run) if line.startswith(start)]
        self.assertEqual(len(lines), 1, run)
        return lines[0][len(start):]

    def measured(self, run):
        """Page path -> (ratio, window share, mean gray)."""
        return {p[0]: (int(p[1]) / int(p[2]), round(float(p[4]) * 144) / 144, float(p[5])) for p in run.pages()}

    def test_sets_that_separate_get_both_values_and_need_no_settings(self):
        write(self.path("blank", "flat.png"), flat())
        write(self.path("blank", "dark-flat.bmp"), flat(180))
        write(self.path("blank", "noisy.png"), noisy(1))
        write(self.path("marked", "strokes.png"), strokes())
        write(self.path("marked", "more-strokes.bmp"), [row[::-1] for row in strokes()])
        # No settings file anywhere and no --threshold: the advice needs none.
        run = Run(["--window", "12", "--blank", self.path("blank"), "--marked", self.path("marked")], cwd=self.dir)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err_lines, [], run)
        self.assertEqual(len(run.pages()), 5, run)
        measured = self.measured(run)
        blank = {path: m for path, m in measured.items() if os.sep + "blank" + os.sep in path}
        marked = {path: m for path, m in measured.items() if os.sep + "marked" + os.sep in path}
        self.assertEqual(len(blank), 3, run)
        largest_window = max(m[1] for m in blank.values())
        smallest_window = min(m[1] for m in marked.values())
        self.assertLess(largest_window, smallest_window, "fixture sets should separate")

        self.assertIn(f"{max(m[0] for m in blank.values()):.9f}", self.line_starting(run, "空白卷中最大的比例: "))
        self.assertIn(f"{min(m[0] for m in marked.values()):.9f}", self.line_starting(run, "作答卷中最小的比例: "))
        self.assertIn(f"{largest_window:.6f}", self.line_starting(run, "空白卷中最大的窗口占比: "))
        self.assertIn(f"{smallest_window:.6f}", self.line_starting(run, "作答卷中最小的窗口占比: "))
        threshold = self.line_starting(run, "建议 BLANK_THRESHOLD: ")
        limit_line = self.line_starting(run, "建议 MARK_WINDOW_LIMIT: ")
        self.assertTrue(limit_line.endswith("（MARK_WINDOW 12）"), limit_line)
        limit = limit_line.split("（")[0]
        gap = smallest_window - largest_window
        self.assertLessEqual(abs(float(limit) - (largest_window + gap / 2)), gap / 4, "near the middle of the gap")
        for ratio, window, mean in blank.values():
            self.assertTrue(is_blank(ratio, float(threshold), window, float(limit), mean))
        for ratio, window, mean in marked.values():
            self.assertFalse(is_blank(ratio, float(threshold), window, float(limit), mean))
        self.assertIn("以上每张空白卷都判为空白，每张作答卷都判为非空白", run.out)
        # Without settings the page lines are judged by the advice, and say so.
        self.assertIn("下面的建议值", run.judged_by())
        self.assertEqual(set(run.verdicts().values()), {"空白", "非空白"})
        self.assertNotIn("按当前的设置", run.out)

        # The advice, used as the settings, judges each page as promised.
        run = Run(["--threshold", threshold, "--window", "12", "--window-limit", limit, *blank, *marked])
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.verdicts(), {**{os.path.basename(p): "空白" for p in blank},
                                          **{os.path.basename(p): "非空白" for p in marked}})

    def test_overlapping_sets_spare_every_written_page_and_name_the_blank_ones_left(self):
        write(self.path("blank", "flat.png"), flat())
        write(self.path("blank", "noisy.png"), noisy(7))
        write(self.path("marked", "sparse.png"), column())
        write(self.path("marked", "dense.png"), strokes())
        run = Run(["--threshold", "0.95", "--window", "12", "--window-limit", "0.15",
                   "--blank", self.path("blank"), "--marked", self.path("marked")])
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err_lines, [], run)
        m = {os.path.basename(path): value for path, value in self.measured(run).items()}
        self.assertGreater(m["noisy.png"][0], m["sparse.png"][0], "fixture sets should overlap in ratio")
        self.assertGreater(m["noisy.png"][1], m["sparse.png"][1], "... and in window share")
        self.assert_page_lines_consistent(run, 0.95, 0.15)

        report = "\n".join(self.report(run))
        threshold = float(self.line_starting(run, "建议 BLANK_THRESHOLD: "))
        limit = float(self.line_starting(run, "建议 MARK_WINDOW_LIMIT: ").split("（")[0])
        self.assertTrue(is_blank(m["flat.png"][0], threshold, m["flat.png"][1], limit))
        for name in ("sparse.png", "dense.png"):
            self.assertFalse(is_blank(m[name][0], threshold, m[name][1], limit), name)
        self.assertIn("每张作答卷都判为非空白；2 张空白卷中有 1 张不会被判为空白", report)
        listed = [line for line in run.out.splitlines() if line.count("\t") == 2]
        self.assertEqual([line.split("\t")[0] for line in listed],
                         [self.path("blank", "noisy.png"), self.path("marked", "sparse.png")], run)
        # At the settings given, the sparse page would get a zero: said plainly.
        self.assertIn("按当前的设置（BLANK_THRESHOLD 0.95（--threshold）", report)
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
        args = ["--threshold", "0.99", "--window", "12"]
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
        self.assertEqual(run.pages(), [(good, *COLUMN, "空白")] * len(bad))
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
