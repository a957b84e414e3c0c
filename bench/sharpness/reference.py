#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The reference sharpness measure: variance of the Laplacian of the picture
read at 1/8 scale in grey (OpenCV's IMREAD_REDUCED_GRAYSCALE_8), best of
ROUNDS per file. Prints one line per file, like sharp_bench."""
import sys
import time

import cv2

rounds = int(sys.argv[1])
total = 0.0
for path in sys.argv[2:]:
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        grey = cv2.imread(path, cv2.IMREAD_REDUCED_GRAYSCALE_8)
        score = cv2.Laplacian(grey, cv2.CV_64F).var()
        best = min(best, (time.perf_counter() - start) * 1000)
    total += best
    print(f"file={path} score={score:.4f} ms={best:.2f}")
print(f"files={len(sys.argv) - 2} ms_per_file={total / (len(sys.argv) - 2):.2f}")
