#!/usr/bin/env python3
"""blankwatch-calibrate run as a marker runs it: options and --help, one line a
page judged by the watch's full decision, and the settings from ./config.json
or the launcher's settings file.

    test_calibrate_cli.py BLANKWATCH_CALIBRATE
"""
import os

from calibrate_cli import COLUMN, CalibrateTest, Run, column, flat, noisy, png_bytes, bmp_bytes, run_tests, strokes, write


class Options(CalibrateTest):
    def test_help_is_chinese_usage(self):
        for args in (["--help"], ["--threshold", "0.9", "--help"], ["some.png", "--help"]):
            run = Run(args)
            self.assertEqual(run.status, 0, run)
            self.assertIn("用法", run.out)
            for option in ("--threshold", "--window", "--window-limit", "--blank", "--marked", "--threads", "--help"):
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
            (["--threads", "0", page], "--threads"),
            (["--threads", "two", page], "two"),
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
        self.assertEqual(run.out.splitlines()[1], "路径\t标记像素\t总像素\t比例\t窗口占比\t平均灰度\t判断")
        pages = run.pages()
        self.assertEqual(len(run.out.splitlines()), 2 + len(files), run)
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
                # The file is named once, after the values it gave.
                self.assertIn(f"BLANK_THRESHOLD {threshold}、MARK_WINDOW 12、MARK_WINDOW_LIMIT 0.18（{config}）",
                              run.judged_by())
                self.assertEqual(run.judged_by().count(config), 1)
                # --threshold wins over the file; the rest still comes from it.
                run = Run(["--threshold", "0.5", page], cwd=self.dir)
                self.assertEqual(run.verdicts(), {"column.png": "空白"})
                self.assertIn(f"BLANK_THRESHOLD 0.5（--threshold）、MARK_WINDOW 12、MARK_WINDOW_LIMIT 0.18（{config}）",
                              run.judged_by())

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


class Threads(CalibrateTest):
    """Pages are measured several at once; what is printed must not show it."""

    def assert_same_with_any_threads(self, args):
        one = Run(["--threads", "1", *args])
        for threads in (["--threads", "7"], []):
            run = Run([*threads, *args])
            with self.subTest(threads=threads):
                self.assertEqual((run.status, run.out, run.err), (one.status, one.out, one.err), run)
        return one

    def pages_of_every_kind(self, folder=""):
        """Good and bad files mixed; a large page first, so that later ones are done before it."""
        large = [[240 + (x * 7 + y * 13) % 11 for x in range(900)] for y in range(700)]
        files = [write(self.path(folder, "00-large.png"), large)]
        for i in range(24):
            kind = i % 6
            name = self.path(folder, f"{i + 1:02d}-page")
            if kind == 0:
                files.append(write(name + ".png", strokes()))
            elif kind == 1:
                files.append(write(name + ".bmp", noisy(i)))
            elif kind == 2:
                files.append(write(name + "-cut.png", png_bytes(noisy(i))[:2500]))
            elif kind == 3:
                files.append(write(name + ".png", column()))
            elif kind == 4:
                files.append(write(name + "-cut.bmp", bmp_bytes(strokes())[:900]))
            else:
                files.append(write(name + ".bmp", flat(200 + i)))
        return files

    def test_page_lines_and_errors_in_the_order_given(self):
        files = self.pages_of_every_kind()
        files.insert(5, self.path("missing.png"))
        run = self.assert_same_with_any_threads(["--threshold", "0.99", "--window", "12", *files])
        self.assertEqual(run.status, 1, run)
        good = [f for f in files if "-cut" not in f and "missing" not in f]
        bad = [f for f in files if f not in good]
        self.assertEqual([page[0] for page in run.pages()], good)
        self.assertEqual(len(run.err_lines), len(bad), run)
        for path, line in zip(bad, run.err_lines):
            self.assertIn(path, line)

    def test_folders_and_sample_alike(self):
        self.pages_of_every_kind("blank")
        for name, rows in (("a.png", strokes()), ("b.bmp", strokes()), ("c.png", column())):
            write(self.path("marked", name), rows)
        run = self.assert_same_with_any_threads(["--blank", self.path("blank"), "--marked", self.path("marked")])
        self.assertIn("建议 BLANK_THRESHOLD", run.out)
        sample = write(self.path("sample.png"), flat(240))
        files = sorted(os.path.join(self.path("blank"), name) for name in os.listdir(self.path("blank")))
        run = self.assert_same_with_any_threads(["--threshold", "0.99", "--sample", sample, *files])
        lines = [line.split("\t")[0] for line in run.out.splitlines() if line.count("\t") == 7][1:]
        self.assertEqual(lines, [f for f in files if "-cut" not in f])


if __name__ == "__main__":
    run_tests()
