#!/usr/bin/env python3
"""Prints the streams of a PDF, inflated and sorted, leaving out the embedded font subsets:
Qt writes those, and the order of the fonts' objects, differently from run to run. What is
left is the pages' drawing and the fonts' tables, byte for byte.
    bench/pdf-streams.py FILE.pdf"""
import re
import sys
import zlib

data = open(sys.argv[1], "rb").read()
streams = []
for m in re.finditer(rb"<<(.*?)>>\s*stream\r?\n", data, re.S):
    if b"/Length1" in m.group(1):
        continue
    body = data[m.end():data.index(b"endstream", m.end())]
    try:
        body = zlib.decompressobj().decompress(body)
    except zlib.error:
        pass
    streams.append(body)
for body in sorted(streams):
    sys.stdout.buffer.write(body + b"\nendstream\n")
