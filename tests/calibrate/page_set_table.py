#!/usr/bin/env python3
"""Generates the synthetic page set, measures it with blankwatch-calibrate and
prints the table of ratios by kind of page that README.md shows under "如何选择 BLANK_THRESHOLD".

    page_set_table.py [--check] MAKE_PAGE_SET BLANKWATCH_CALIBRATE OUT_DIR CONFIG_JSON

CONFIG_JSON supplies the BLANK_THRESHOLD that the last column judges by (the
shipped config.example.json). With --check the run fails unless that threshold
judges every written page of the set "非空白", even with the same marks in a
frame as large as a whole 1920 x 1080 screen, and still judges clean blank
paper "空白".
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
    ("blank_ruled", "空白：淡印横线"),
    ("blank_box", "空白：印刷的答题框"),
    ("blank_noisy", "空白：强噪声"),
    ("sparse_digit", "稀疏：一个数字"),
    ("sparse_tick", "稀疏：一个勾"),
    ("sparse_word", "稀疏：一个词"),
    ("dense_strokes", "密集：几行手写笔画"),
    ("dense_font", "密集：几行手写体文字"),
]

# The same answer framed in a larger area has the same marked pixels over more
# pixels, so its ratio falls. The default must hold up to a whole full-HD screen.
LARGEST_FRAME = 1920 * 1080


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    make_page_set, calibrate, out_dir, config_path = args

    subprocess.run([make_page_set, out_dir], check=True)
    with open(config_path, encoding="utf-8") as config:
        threshold = json.load(config)["BLANK_THRESHOLD"]
    limit = 1.0 - threshold

    run = subprocess.run(
        [calibrate, "--threshold", repr(threshold),
         "--blank", os.path.join(out_dir, "blank"), "--marked", os.path.join(out_dir, "marked")],
        capture_output=True, text=True, encoding="utf-8")
    if run.returncode != 0:
        print(run.stdout + run.stderr, file=sys.stderr)
        print(f"blankwatch-calibrate 退出状态 {run.returncode}", file=sys.stderr)
        return 1

    pages = {}  # kind -> [(name, ratio, verdict)]
    report = []
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 5:
            name = os.path.basename(fields[0])
            pages.setdefault(name.split("-")[0], []).append((name, float(fields[3]), fields[4], int(fields[1])))
        elif "\t" not in line and not line.endswith("）:"):
            report.append(line)

    print(f"| 页面类型 | 张数 | 标记像素（最少–最多） | 最小比例 | 中位数 | 最大比例 | 按 {threshold} 判为空白 |")
    print("|---|---|---|---|---|---|---|")
    for kind, label in KINDS:
        rows = pages.get(kind, [])
        if not rows:
            print(f"缺少 {kind} 类的页面", file=sys.stderr)
            return 1
        ratios = [ratio for _, ratio, _, _ in rows]
        marked = [count for _, _, _, count in rows]
        blank = sum(1 for _, _, verdict, _ in rows if verdict == "空白")
        print(f"| {label} | {len(rows)} | {min(marked)}–{max(marked)} | {min(ratios):.6f} "
              f"| {statistics.median(ratios):.6f} | {max(ratios):.6f} | {blank} |")
    print()
    for line in report:
        if line.startswith("空白卷中最大") or line.startswith("作答卷中最小"):
            line = line.split("（")[0]  # the table already says which kind
        print(line)

    if not check:
        return 0
    failures = []
    for kind, rows in pages.items():
        for name, ratio, verdict, marked in rows:
            # Python floats are the same doubles: the watch's rule, computed as it does.
            expected = "空白" if ratio < limit else "非空白"
            if verdict != expected:
                failures.append(f"{name}: 工具判为 {verdict}，按规则应为 {expected}")
            if not kind.startswith("blank_") and marked / LARGEST_FRAME < limit:
                failures.append(f"{name}: 作答卷的 {marked} 个标记像素放在 1920×1080 的框选区域中"
                                f"会低于 1 − {threshold}，被判为空白")
    if any(verdict != "空白" for _, _, verdict, _ in pages["blank_clean"]):
        failures.append(f"BLANK_THRESHOLD {threshold} 连干净的空白纸面都判为非空白")
    if any(line.startswith("建议 BLANK_THRESHOLD") for line in report):
        failures.append("这组页面本应互相重叠（README 如此说明），工具却给出了建议值")
    for failure in failures:
        print("检查失败: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
