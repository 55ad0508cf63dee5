#!/usr/bin/env python3
"""Writes two MIDI files just below the reader's 64 MB, each a few notes and one thing that
fills the file: system exclusive events (four bytes each, about 15.7 million), or a title
(a track name of 60 MB). Measure them with bench/large-files.sh.
    bench/make-large-songs.py FOLDER"""
import importlib.util
import os
import struct
import sys

TPQ = 480
FILE_BYTES = 60 * 1024 * 1024

# The MIDI writing of make-song.py, whose name is no module name.
_spec = importlib.util.spec_from_file_location(
    "make_song", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-song.py"))
_make_song = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_make_song)
track = _make_song.track  # (tick, bytes) events in any order, with an end of track
varlen = _make_song.varlen


def song(tracks):
    return b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TPQ) + b"".join(tracks)


def notes():
    events = []
    for i, key in enumerate((60, 64, 67, 72)):
        events += [(i * TPQ, bytes([0x90, key, 90])), ((i + 1) * TPQ, bytes([0x80, key, 0]))]
    return track(events)


def many_sysex(count):
    # One body of `count` events at tick 0, the first one's delta written by track().
    one = b"\xf0\x01\xf7"
    return song([track([(0, one + (b"\x00" + one) * (count - 1))]), notes()])


def long_title(length):
    title = b"Large title " + b"x" * (length - 12)
    return song([track([(0, b"\xff\x03" + varlen(len(title)) + title)]), notes()])


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {
        "sysex-60mb.mid": many_sysex((FILE_BYTES - 200) // 4),
        "title-60mb.mid": long_title(FILE_BYTES - 200),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print(f"{name}\t{len(data)} bytes")


if __name__ == "__main__":
    main()
