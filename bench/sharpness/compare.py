# SPDX-License-Identifier: GPL-3.0-or-later
# Spearman's rho between our scores and the reference's, and the cost figures.
import re, sys
def read(path, key):
    out = {}
    for line in open(path):
        m = re.match(r"file=(\S+) score=(\S+)", line)
        if m: out[m[1]] = float(m[2])
    return out
def summary(path, key):
    for line in open(path):
        m = re.search(key + r"=(\S+)", line)
        if line.startswith("files=") and m: return float(m[1])
ours, ref = read(sys.argv[1], ""), read(sys.argv[2], "")
files = sorted(ours)
def ranks(v):
    order = sorted(range(len(v)), key=lambda i: v[i])
    r = [0] * len(v)
    for k, i in enumerate(order): r[i] = k
    return r
a, b = ranks([ours[f] for f in files]), ranks([ref[f] for f in files])
n = len(files)
rho = 1 - 6 * sum((x - y) ** 2 for x, y in zip(a, b)) / (n * (n * n - 1))
thumb = summary(sys.argv[1], "thumb_ms_per_file")
score = summary(sys.argv[1], "score_ms_per_file")
measure = summary(sys.argv[1], "measure_ms_per_file")
refms = summary(sys.argv[2], "ms_per_file")
print(f"spearman_rho={rho:.3f} over {n} files")
print(f"measure on the thumbnail's decode: {measure:.3f} ms = {100 * measure / thumb:.1f} % of a thumbnail ({thumb:.2f} ms)")
print(f"score from the file's bytes (own 1/8 decode): {score:.2f} ms = {score / refms:.2f} x the OpenCV reference ({refms:.2f} ms)")
