#!/usr/bin/env python3
"""blankwatch-calibrate --sample as a marker runs it: printed pages judged as the watch judges them with a blank
sample, with column headings, a column that says whether the sample could be laid over the page, and the watch's
full verdict last.

    test_calibrate_sample.py BLANKWATCH_CALIBRATE
"""
import random

from calibrate_cli import SIZE, CalibrateTest, Run, flat, run_tests, write

HEADING = "路径\t标记像素（去掉样本后）\t总像素\t比例\t窗口占比\t平均灰度\t对齐\t判断"


def printed(shift=0, seed=1, stroke=False, size=SIZE):
    """Paper with two printed lines and a box edge, `shift` rows lower, with a little sensor noise; `stroke`
    adds a short handwritten dash on free paper."""
    generator = random.Random(seed)
    rows = [[240 + generator.randint(-2, 2) for _ in range(size)] for _ in range(size)]
    for y in (30 + shift, 31 + shift, 65 + shift, 66 + shift):
        for x in range(8, size - 8):
            rows[y][x] = 60
    for y in range(8, size - 8):
        rows[y][8] = 70
    if stroke:
        for i in range(14):
            for w in range(2):
                rows[45 + i // 2][40 + i + w] = 30
    return rows


def strip_page(seed, pencil_at=None):
    """A scanner's dark strip down the left edge, with noise; `pencil_at` presses a 2 px pencil stroke into the
    strip at that column: it darkens the strip by half, and the strip hides it from the rule's own marks."""
    generator = random.Random(seed)
    rows = [[240 + generator.randint(-2, 2) for _ in range(SIZE)] for _ in range(SIZE)]
    for row in rows:
        for x in range(12):
            row[x] = 60 + generator.randint(-2, 2)
        row[12] = 150
    if pencil_at is not None:
        for y in range(40, 56):
            for x in (pencil_at, pencil_at + 1):
                rows[y][x] = rows[y][x] * 130 // 255
    return rows


class Sample(CalibrateTest):
    def run_with_sample(self, *pages):
        sample = write(self.path("sample.png"), printed(seed=9))
        files = [write(self.path(name), rows) for name, rows in pages]
        return Run(["--threshold", "0.97", "--window", "12", "--window-limit", "0.18", "--sample", sample, *files])

    def sample_lines(self, run):
        return {line.split("\t")[0].rsplit("/", 1)[-1]: line.split("\t")
                for line in run.out.splitlines() if line.count("\t") == 7 and not line.startswith("路径")}

    def test_printed_blank_pages_pass_and_written_ones_do_not(self):
        pages = [("blank.png", printed()), ("blank-lower.png", printed(shift=1, seed=2)),
                 ("written.png", printed(seed=3, stroke=True))]
        run = self.run_with_sample(*pages)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err_lines, [], run)
        self.assertIn(HEADING, run.out.splitlines())
        lines = self.sample_lines(run)
        self.assertEqual(lines["blank.png"][6:], ["已对齐", "空白"], run)
        self.assertEqual(lines["blank-lower.png"][6:], ["已对齐", "空白"], run)
        self.assertEqual(lines["written.png"][7], "非空白", run)
        # Without the sample the printed lines keep every page from being blank.
        plain = Run(["--threshold", "0.97", "--window", "12", "--window-limit", "0.18",
                     *[self.path(name) for name, _ in pages]])
        self.assertEqual(set(plain.verdicts().values()), {"非空白"}, plain)

    def test_a_pencil_stroke_pressed_into_a_dark_strip_is_named_and_not_blank(self):
        sample = write(self.path("sample.png"), strip_page(9))
        files = [write(self.path(name), rows) for name, rows in
                 (("blank.png", strip_page(5)), ("in-strip.png", strip_page(4, pencil_at=10)))]
        run = Run(["--threshold", "0.97", "--window", "12", "--window-limit", "0.18", "--sample", sample, *files])
        self.assertEqual(run.status, 0, run)
        lines = self.sample_lines(run)
        self.assertEqual(lines["blank.png"][6:], ["已对齐", "空白"], run)
        # No mark of the rule's is left on it: only the darkening against the sample finds the stroke.
        self.assertEqual(lines["in-strip.png"][1], "0", run)
        self.assertEqual(lines["in-strip.png"][6:], ["已对齐，印刷处有比样本深的笔迹", "非空白"], run)

    def test_a_page_the_sample_does_not_fit_is_judged_without_it(self):
        run = self.run_with_sample(("small.png", flat()[:50]), ("far.png", printed(shift=25)))
        lines = self.sample_lines(run)
        self.assertEqual(lines["small.png"][6:], ["尺寸不同，未用样本", "空白"], run)
        self.assertEqual(lines["far.png"][7], "非空白", run)

    def test_advice_on_printed_blank_pages_points_to_a_sample_not_a_looser_limit(self):
        for n in range(4):
            write(self.path("blank", f"{n}.png"), printed(shift=n % 2, seed=20 + n))
            write(self.path("marked", f"{n}.png"), printed(seed=30 + n, stroke=True))
        run = Run(["--blank", self.path("blank"), "--marked", self.path("marked")])
        self.assertEqual(run.status, 0, run)
        self.assertIn("设为空白样本", run.out, run)
        self.assertIn("--sample", run.out, run)
        limits = [line for line in run.out.splitlines() if line.startswith("建议 MARK_WINDOW_LIMIT: ")]
        for line in limits:
            self.assertLessEqual(float(line.split(": ")[1].split("（")[0]), 0.2, run)
        if not limits:
            self.assertIn("无法给出建议值", run.out, run)

    def test_bad_samples_and_combinations(self):
        page = write(self.path("page.png"), printed())
        run = Run(["--threshold", "0.97", "--sample", self.path("missing.png"), page])
        self.assertEqual(run.status, 1, run)
        self.assert_chinese_errors(run)
        run = Run(["--sample", page, "--blank", self.dir, "--marked", self.dir])
        self.assertEqual(run.status, 2, run)
        self.assert_chinese_errors(run)
        run = Run(["--sample", page, "--sample", page, page])
        self.assertEqual(run.status, 2, run)


if __name__ == "__main__":
    run_tests()
