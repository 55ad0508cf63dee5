#!/usr/bin/env python3
"""Compares the page rasters r-N.png of two folders over the 750 x 1060 page (Qt rounds its
PDF page to whole points, a pixel wider): prints each page's count of pixels whose grey
differs by more than a third, and fails when a page has more than LIMIT (50).
    bench/raster-diff.py OLD_DIR NEW_DIR [LIMIT]"""
import glob
import os
import sys

from PIL import Image

old, new = sys.argv[1], sys.argv[2]
limit = int(sys.argv[3]) if len(sys.argv) > 3 else 50
worst = 0
pages = sorted(glob.glob(os.path.join(old, "r-*.png")))
for a in pages:
    b = os.path.join(new, os.path.basename(a))
    if not os.path.exists(b):
        print("missing page", os.path.basename(b))
        sys.exit(1)
    x, y = Image.open(a).convert("L"), Image.open(b).convert("L")
    w, h = min(x.width, y.width, 750), min(x.height, y.height, 1060)
    px, py = x.load(), y.load()
    n = sum(1 for j in range(h) for i in range(w) if abs(px[i, j] - py[i, j]) > 85)
    worst = max(worst, n)
print(f"  {len(pages)} pages, at most {worst} pixels differ")
sys.exit(0 if pages and worst <= limit else 1)
