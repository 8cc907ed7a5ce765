#!/usr/bin/env python3
"""blankwatch-calibrate's advice on small page sets, and bad input: each bad
file named in Chinese on stderr, the others measured, exit status 1.

    test_calibrate_advice.py BLANKWATCH_CALIBRATE
"""
import os

from calibrate_cli import (COLUMN, CalibrateTest, Run, bmp_bytes, column, flat, is_blank, noisy, png_bytes,
                           run_tests, strokes, write)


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
        # No limit above 0.2 is ever advised: the smallest answers need no more.
        gap = min(smallest_window, 0.2) - largest_window
        self.assertLessEqual(float(limit), 0.2)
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

    def test_a_file_in_the_folder_of_the_other_kind_is_named(self):
        """A blank page among the written ones is named and left out of the advice, which with it could advise
        nothing, and the advice says it would judge that file blank; a written page among the blank ones is named
        for the teacher to check."""
        cases = [
            # (what, blank folder, written folder, named file, line that names it, left out of the advice)
            ("blank page among the written", {"flat.png": flat(), "noisy.png": noisy(1)},
             {"strokes.png": strokes(), "more-strokes.png": [row[::-1] for row in strokes()], "blank-005.png": flat()},
             ("marked", "blank-005.png"), "注意: 作答卷文件夹中有 1 个文件", True),
            ("written page among the blank", {"flat.png": flat(), "answer.png": strokes()},
             {"strokes.png": [row[::-1] for row in strokes()]},
             ("blank", "answer.png"), "注意: 空白卷文件夹中有 1 个文件", False),
        ]
        for what, blank, marked, named, heading, left_out in cases:
            with self.subTest(what):
                folder = self.path(what)
                for kind, files in (("blank", blank), ("marked", marked)):
                    for name, rows in files.items():
                        write(os.path.join(folder, kind, name), png_bytes(rows))
                run = Run(["--window", "12", "--blank", os.path.join(folder, "blank"),
                           "--marked", os.path.join(folder, "marked")], cwd=self.dir)
                self.assertEqual(run.status, 0, run)
                path = os.path.join(folder, *named)
                report = self.report(run)
                at = [i for i, line in enumerate(report) if line.startswith(heading)]
                self.assertEqual(len(at), 1, run)
                self.assertEqual(report[at[0] + 1], path, run)
                # The teacher is still told what to write into the settings.
                self.assertEqual(len([line for line in report if line.startswith("建议 BLANK_THRESHOLD: ")]), 1, run)
                closing = [line for line in report if line.startswith("以上建议没有包含") or
                           line.startswith("按建议值这些文件会判为空白")]
                self.assertEqual(closing, [f"以上建议没有包含作答卷文件夹中判为空白的 1 个文件: {path}",
                                           f"按建议值这些文件会判为空白: {path}。确是空白卷的，请移到空白卷文件夹；"
                                           "如果其中有作答卷，请不要使用建议值。"] if left_out else [], run)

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
    run_tests()
