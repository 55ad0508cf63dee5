#!/usr/bin/env python3
"""Writes small MIDI files (at most 64 KB) that ask for as much work as the song limits let
through: long songs in large meters, notes held over every bar, many staves, a meter change
at every tick, long silences on many staves. Each must be shown or refused within a second and
500 MB by korvel-cli; measure them with bench/hostile-files.sh KORVEL_CLI FOLDER.
    bench/make-limit-songs.py FOLDER"""
import importlib.util
import os
import struct
import sys

TPQ = 96


# The MIDI writing of make-song.py, whose name is no module name.
_spec = importlib.util.spec_from_file_location(
    "make_song", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-song.py"))
_make_song = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_make_song)
track = _make_song.track  # (tick, bytes) events in any order, with an end of track


def song(tracks):
    return b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TPQ) + b"".join(tracks)


def meter(tick, num, power):
    return (tick, bytes([0xFF, 0x58, 4, num, power, 24, 8]))


def note(tick, length, key, channel=0):
    return [(tick, bytes([0x90 | channel, key, 90])), (tick + length, bytes([0x80 | channel, key, 0]))]


def bar_ticks(num, power):
    return TPQ * 4 * num // (1 << power)


def long_song(num, power, bars, staves):
    last = bar_ticks(num, power) * (bars - 1)
    tracks = [track([meter(0, num, power)])]
    for s in range(staves):
        tracks.append(track(note(0, TPQ, 60 + s, s % 9) + note(last, TPQ, 60 + s, s % 9)))
    return song(tracks)


def held_notes(bars, staves):
    length = bar_ticks(4, 2) * bars
    return song([track([meter(0, 4, 2)])] +
                [track(note(0, length, 48 + s, s % 9)) for s in range(staves)])


def many_staves(staves):
    return song([track([meter(0, 4, 2)])] +
                [track(note(s * 7, TPQ, 40 + s % 60, s % 9)) for s in range(staves)])


def meter_every_tick(ticks):
    events = [meter(t, 1 + t % 7, 2 + t % 4) for t in range(ticks)]
    return song([track(events), track(note(0, ticks, 60))])


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {
        "long-63-32.mid": long_song(63, 5, 49_990, 2),
        "long-255-1.mid": long_song(255, 0, 1_900, 2),
        "long-4-4-rests.mid": long_song(4, 2, 49_990, 4),
        "long-2-16-rests.mid": long_song(2, 4, 49_990, 2),
        "held-over-every-bar.mid": held_notes(20_000, 12),
        "many-staves.mid": many_staves(99),
        "meter-every-tick.mid": meter_every_tick(6_000),
    }
    for name, data in files.items():
        assert len(data) <= 64 * 1024, name
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print(f"{name}\t{len(data)} bytes")


if __name__ == "__main__":
    main()
