#!/usr/bin/env python3
"""One check the way a Python program makes it: PIL grabs the region, OpenCV
turns it to gray, smooths it, thresholds it and counts the marked pixels.

    python_check.py X Y WIDTH HEIGHT ROUNDS

Prints "WALL_MS CPU_MS": the median wall time of one check and the process's
CPU time per check (all threads). Prints "SKIP reason" and exits 0 when
Python's cv2, numpy or PIL is missing.
"""
import statistics
import sys
import time

try:
    import cv2
    import numpy
    from PIL import ImageGrab
except ImportError as error:
    print(f"SKIP {error}")
    sys.exit(0)


def check(x, y, width, height):
    shot = ImageGrab.grab(bbox=(x, y, x + width, y + height))
    image = cv2.cvtColor(numpy.array(shot), cv2.COLOR_RGB2BGR)
    gray = cv2.cvtColor(image, cv2.COLOR_BGR2GRAY)
    smoothed = cv2.GaussianBlur(gray, (5, 5), 0)
    marked = cv2.adaptiveThreshold(smoothed, 255, cv2.ADAPTIVE_THRESH_GAUSSIAN_C,
                                   cv2.THRESH_BINARY_INV, 11, 2)
    return cv2.countNonZero(marked) / marked.size


def main(argv):
    x, y, width, height, rounds = (int(value) for value in argv)
    try:
        check(x, y, width, height)
    except OSError as error:  # no X support in this PIL
        print(f"SKIP {error}")
        return 0
    check(x, y, width, height)
    walls = []
    cpu_start = time.process_time()
    for _ in range(rounds):
        start = time.perf_counter()
        check(x, y, width, height)
        walls.append((time.perf_counter() - start) * 1000.0)
    cpu = (time.process_time() - cpu_start) * 1000.0 / rounds
    print(f"{statistics.median(walls):.3f} {cpu:.3f}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
