#!/usr/bin/env python3
"""The reference for bench/calibrate: the watch's plain rule the way a Python
script applies it to page files, with OpenCV from Debian's python3-opencv.

    calibrate_script.py BLANK_THRESHOLD IMAGE...

Prints one line a page: path, marked pixels, total pixels, ratio, verdict.
"""
import sys

import cv2


def main(argv):
    threshold = float(argv[0])
    for path in argv[1:]:
        gray = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
        if gray is None:
            print(f"cannot read {path}", file=sys.stderr)
            continue
        smoothed = cv2.GaussianBlur(gray, (5, 5), 0)
        marked = cv2.adaptiveThreshold(smoothed, 255, cv2.ADAPTIVE_THRESH_GAUSSIAN_C, cv2.THRESH_BINARY_INV, 11, 2)
        count = cv2.countNonZero(marked)
        ratio = count / marked.size
        print(f"{path}\t{count}\t{marked.size}\t{ratio:.9f}\t{'blank' if ratio < 1 - threshold else 'written'}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
