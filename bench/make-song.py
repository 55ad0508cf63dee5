#!/usr/bin/env python3
"""Writes a MIDI file of N notes in two tracks (4/4, 120 bpm, 480 ticks a quarter), many
overlapping and crossing bar lines, for measuring time and memory on large songs.
    bench/make-song.py NOTES OUT.mid"""
import struct
import sys


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def track(events):
    data, now = bytearray(), 0
    for tick, body in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        data += varlen(tick - now) + body
        now = tick
    data += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def busy(seed, channel, notes):
    state, tick, busy_until, events = seed, 0, [0] * 128, []

    def nxt(r):
        nonlocal state
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (state >> 8) % r

    for _ in range(notes):
        tick += 60 + nxt(420)
        length = 100 + nxt(1901)
        key = 36 + nxt(48)
        while busy_until[key] > tick:
            key = 36 + (key - 36 + 1) % 48
        busy_until[key] = tick + length
        events.append((tick, bytes([0x90 | channel, key, 96])))
        events.append((tick + length, bytes([0x80 | channel, key, 0])))
    return track(events)


def main():
    notes, out = int(sys.argv[1]), sys.argv[2]
    conductor = track([(0, b"\xff\x58\x04\x04\x02\x18\x08"), (0, b"\xff\x51\x03\x07\xa1\x20")])
    with open(out, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 3, 480))
        f.write(conductor + busy(1, 1, notes // 2) + busy(2, 2, notes - notes // 2))


if __name__ == "__main__":
    main()
