#!/usr/bin/env python3
"""Generates the synthetic page set, measures it with blankwatch-calibrate and
prints the tables by kind of page that README.md shows under "如何选择 BLANK_THRESHOLD".

    page_set_table.py [--check] [--size WxH] MAKE_PAGE_SET BLANKWATCH_CALIBRATE OUT_DIR CONFIG_JSON

CONFIG_JSON supplies BLANK_THRESHOLD, MARK_WINDOW and MARK_WINDOW_LIMIT (the
shipped config.example.json). With --check the run fails unless those settings
judge every written page "非空白", also with BLANK_THRESHOLD 0.95 and with the
same marks in a frame as large as a whole 1920 x 1080 screen, and still judge
all clean blank paper, at least 80 % of the blank pages without printed rules
or boxes (90 % at 0.95) "空白".
"""
import json
import os
import statistics
import subprocess
import sys

KINDS = [
    ("blank_clean", "空白：干净纸面"),
    ("blank_shaded", "空白：光照不均"),
    ("blank_specks", "空白：少量灰尘斑点"),
    ("blank_jpeg", "空白：JPEG 压缩块"),
    ("blank_noisy", "空白：强噪声"),
    ("blank_ruled", "空白：淡印横线"),
    ("blank_box", "空白：印刷的答题框"),
    ("sparse_digit", "稀疏：一个数字"),
    ("sparse_tick", "稀疏：一个勾"),
    ("sparse_word", "稀疏：一个词"),
    ("dense_strokes", "密集：几行手写笔画"),
    ("dense_font", "密集：几行手写体文字"),
]
UNPRINTED = {"blank_clean", "blank_shaded", "blank_specks", "blank_jpeg", "blank_noisy"}
RELAXED_THRESHOLD = 0.95
THRESHOLDS = [0.9, 0.95, 0.97, 0.99, 0.999, 0.9999, 0.99995]
DARK_MEAN_GRAY = 160.0

# The same answer framed in a larger area has the same marked pixels over more
# pixels, so its ratio falls; its windows stay as they are.
LARGEST_FRAME = 1920 * 1080


class Page:
    def __init__(self, fields):
        self.name = os.path.basename(fields[0])
        self.kind = self.name.split("-")[0]
        self.marked, self.total = int(fields[1]), int(fields[2])
        self.ratio = self.marked / self.total
        self.window = float(fields[4])
        self.mean = float(fields[5])
        self.verdict = fields[6]


def is_blank(ratio, window, mean, threshold, window_limit):
    # Python floats are the same doubles: the watch's rule, computed as it does.
    return ratio < 1.0 - threshold and not window > window_limit and not mean < DARK_MEAN_GRAY


def share(count, of):
    return f"{count}/{of}（{100 * count / of:.0f}%）"


def print_kind_table(pages, threshold, window, limit):
    print(f"| 页面类型 | 张数 | 标记像素（最少–最多） | 比例（最小–中位数–最大） | 窗口占比（最小–最大） "
          f"| 平均灰度（最低） | 按默认设置判为空白 | 按 {RELAXED_THRESHOLD} 判为空白 |")
    print("|---|---|---|---|---|---|---|---|")
    for kind, label in KINDS:
        rows = pages[kind]
        ratios = [p.ratio for p in rows]
        windows = [p.window for p in rows]
        shipped = sum(1 for p in rows if p.verdict == "空白")
        relaxed = sum(1 for p in rows if is_blank(p.ratio, p.window, p.mean, RELAXED_THRESHOLD, limit))
        print(f"| {label} | {len(rows)} | {min(p.marked for p in rows)}–{max(p.marked for p in rows)} "
              f"| {min(ratios):.4f}–{statistics.median(ratios):.4f}–{max(ratios):.4f} "
              f"| {min(windows):.3f}–{max(windows):.3f} | {min(p.mean for p in rows):.0f} "
              f"| {shipped} | {relaxed} |")


def print_threshold_table(pages, limit):
    everything = [p for rows in pages.values() for p in rows]
    unprinted = [p for p in everything if p.kind in UNPRINTED]
    written = [p for p in everything if not p.kind.startswith("blank_")]
    print("| BLANK_THRESHOLD | 不看窗口时误判为空白的作答卷 | 判为空白的空白卷（无印刷线框） | 误判为空白的作答卷 |")
    print("|---|---|---|---|")
    for threshold in THRESHOLDS:
        ratio_only = sum(1 for p in written if is_blank(p.ratio, 0.0, p.mean, threshold, 1.0))
        hits = sum(1 for p in unprinted if is_blank(p.ratio, p.window, p.mean, threshold, limit))
        zeros = sum(1 for p in written if is_blank(p.ratio, p.window, p.mean, threshold, limit))
        print(f"| {threshold} | {ratio_only} | {share(hits, len(unprinted))} | {zeros} |")


def check(pages, threshold, limit):
    failures = []
    everything = [p for rows in pages.values() for p in rows]
    for p in everything:
        expected = "空白" if is_blank(p.ratio, p.window, p.mean, threshold, limit) else "非空白"
        if p.verdict != expected:
            failures.append(f"{p.name}: 工具判为 {p.verdict}，按规则应为 {expected}")
        if p.kind.startswith("blank_"):
            continue
        for t in (threshold, RELAXED_THRESHOLD):
            if is_blank(p.ratio, p.window, p.mean, t, limit):
                failures.append(f"{p.name}: 作答卷按 BLANK_THRESHOLD {t} 被判为空白")
            if is_blank(p.marked / LARGEST_FRAME, p.window, p.mean, t, limit):
                failures.append(f"{p.name}: 作答卷的笔迹放在 1920×1080 的框选区域中，按 {t} 会被判为空白")
    if any(p.verdict != "空白" for p in pages["blank_clean"]):
        failures.append("默认设置连干净的空白纸面都判为非空白")
    unprinted = [p for p in everything if p.kind in UNPRINTED]
    for t, least in ((threshold, 0.8), (RELAXED_THRESHOLD, 0.9)):
        hits = sum(1 for p in unprinted if is_blank(p.ratio, p.window, p.mean, t, limit))
        if hits < least * len(unprinted):
            failures.append(f"按 BLANK_THRESHOLD {t}，没有印刷线框的空白卷只有 {share(hits, len(unprinted))} 判为空白，"
                            f"应至少 {least:.0%}")
    return failures


def main(argv):
    check_run = "--check" in argv
    args = [a for a in argv if a != "--check"]
    size = []
    if "--size" in args:
        at = args.index("--size")
        size = ["--size", args[at + 1]]
        del args[at:at + 2]
    if len(args) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    make_page_set, calibrate, out_dir, config_path = args

    subprocess.run([make_page_set, out_dir, *size], check=True)
    with open(config_path, encoding="utf-8") as config:
        settings = json.load(config)
    threshold = settings["BLANK_THRESHOLD"]
    window = settings["MARK_WINDOW"]
    limit = settings["MARK_WINDOW_LIMIT"]

    run = subprocess.run(
        [calibrate, "--threshold", repr(threshold), "--window", str(window), "--window-limit", repr(limit),
         "--blank", os.path.join(out_dir, "blank"), "--marked", os.path.join(out_dir, "marked")],
        capture_output=True, text=True, encoding="utf-8")
    if run.returncode != 0 or run.stderr:
        print(run.stdout + run.stderr, file=sys.stderr)
        print(f"blankwatch-calibrate 退出状态 {run.returncode}", file=sys.stderr)
        return 1

    pages = {kind: [] for kind, _ in KINDS}
    report = []
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 7 and fields[0] == "路径":
            continue  # the column headings
        if len(fields) == 7:
            page = Page(fields)
            pages.setdefault(page.kind, []).append(page)
        elif "\t" not in line and not line.endswith("）:") and not line.startswith("判断依据"):
            report.append(line)
    missing = [kind for kind, rows in pages.items() if not rows]
    if missing:
        print("缺少这些类的页面: " + ", ".join(missing), file=sys.stderr)
        return 1

    print(f"默认设置: BLANK_THRESHOLD {threshold}、MARK_WINDOW {window}、MARK_WINDOW_LIMIT {limit}")
    print()
    print_kind_table(pages, threshold, window, limit)
    print()
    print(f"MARK_WINDOW {window}、MARK_WINDOW_LIMIT {limit} 时，不同 BLANK_THRESHOLD 的结果：")
    print()
    print_threshold_table(pages, limit)
    print()
    for line in report:
        print(line.split("（/")[0] if "（/" in line else line)

    if not check_run:
        return 0
    failures = check(pages, threshold, limit)
    for failure in failures:
        print("检查失败: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
