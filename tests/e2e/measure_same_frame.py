"""How much two captures of one unchanged page differ on a real X server: with nothing moving, and with
a text field's cursor blinking on the page; at scale 1 and 2, with and without a compositor. Prints the numbers; not a test.

usage: measure_same_frame.py FIXTURE_PAGE [captures]"""

import os
import subprocess
import sys
import time

from bwtest import PrivateDisplay, screenshot
from fixtures import Fixture

# In physical pixels; the fixture is told logical ones.
PAGE = (100, 100, 600, 400)


def gray_rows(shot):
    width, _, rgb = shot
    x0, y0, w, h = PAGE
    rows = []
    for y in range(y0, y0 + h):
        row = rgb[(y * width + x0) * 3:(y * width + x0 + w) * 3]
        rows.append((row, [0.299 * row[i] + 0.587 * row[i + 1] + 0.114 * row[i + 2] for i in range(0, len(row), 3)]))
    return rows


def compare(a, b):
    """Pixels whose colour differs, their largest grey and channel difference, and where they lie."""
    count, gray_max, channel_max, where = 0, 0.0, 0, []
    for y, ((raw_a, gray_a), (raw_b, gray_b)) in enumerate(zip(a, b)):
        if raw_a == raw_b:
            continue
        for x in range(len(gray_a)):
            pa, pb = raw_a[3 * x:3 * x + 3], raw_b[3 * x:3 * x + 3]
            if pa != pb:
                count += 1
                gray_max = max(gray_max, abs(gray_a[x] - gray_b[x]))
                channel_max = max(channel_max, max(abs(p - q) for p, q in zip(pa, pb)))
                where.append((x, y))
    box = None
    if where:
        xs, ys = [p[0] for p in where], [p[1] for p in where]
        box = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    return count, gray_max, channel_max, box


def measure(fixture_exe, scale, page, captures):
    env_before = dict(os.environ)
    os.environ["QT_SCALE_FACTOR"] = str(scale)
    try:
        x, y, w, h = (v // scale for v in PAGE)
        fixture = Fixture(fixture_exe, page=(x, y, w, h), button=(700 // scale, 600 // scale, 80 // scale, 40 // scale))
    finally:
        os.environ.clear()
        os.environ.update(env_before)
    try:
        fixture.show(page)
        shots = []
        for _ in range(captures):
            shots.append(gray_rows(screenshot()))
            time.sleep(0.13)
        results = [compare(a, b) for a, b in zip(shots, shots[1:])]
        changed = [r for r in results if r[0]]
        print(f"scale {scale}, page {page!r}: {len(changed)} of {len(results)} consecutive pairs differ")
        for count, gray_max, channel_max, box in sorted(set(changed)):
            print(f"    {count} pixels differ, by up to {gray_max:.1f} grey levels ({channel_max} in a channel), "
                  f"inside x, y, w, h = {box} of the page")
    finally:
        fixture.stop()


def main():
    fixture_exe = os.path.abspath(sys.argv[1])
    captures = int(sys.argv[2]) if len(sys.argv) > 2 else 24
    for compositor in (False, True):
        display = PrivateDisplay(compositor=compositor)
        print("with xcompmgr" if compositor else "without a compositor")
        try:
            for scale in (1, 2):
                for page in ("written", "blank", "field"):
                    measure(fixture_exe, scale, page, captures)
        finally:
            display.close()


if __name__ == "__main__":
    main()
