#!/usr/bin/env python3
"""Seeds for the fuzzer no longer than MAX_BYTES: a file that fits is copied as it is, a
longer one is cut to its first ticks, the same tick in every track, with its sounding notes
ended and an end-of-track event, so that it still reads as a file. Events are found as
Korvel's reader finds them (a status byte of any kind sets the running status).

usage: small-seeds.py MAX_BYTES OUT_DIR FILE...
"""
import os
import shutil
import sys


def var_len(data, i):
    """The variable-length number at i and the index after it, or None past the end."""
    value = 0
    for _ in range(4):
        if i >= len(data):
            return None
        byte = data[i]
        i += 1
        value = value << 7 | (byte & 0x7F)
        if not byte & 0x80:
            return value, i
    return value, i


def write_var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def events(body):
    """(absolute tick, status, event bytes with their delta) for each event of a track."""
    i, tick, status = 0, 0, 0
    while len(body) - i >= 2:
        start = i
        delta = var_len(body, i)
        if delta is None:
            return
        i = delta[1]
        if i >= len(body):
            return
        if body[i] & 0x80:
            status = body[i]
            i += 1
        if status == 0xFF or status in (0xF0, 0xF7):
            if status == 0xFF:
                i += 1
            length = var_len(body, i)
            if length is None:
                return
            i = length[1] + length[0]
        elif 0x80 <= status <= 0xBF or 0xE0 <= status <= 0xEF:
            i += 2
        elif 0xC0 <= status <= 0xDF:
            i += 1
        if i > len(body):
            return
        tick += delta[0]
        yield tick, status, body[start:i]


def cut_track(body, cutoff):
    out = bytearray()
    sounding = set()
    last = 0
    ended = False
    for tick, status, raw in events(body):
        if tick > cutoff:
            break
        out += raw
        last = tick
        kind, data = status & 0xF0, raw[-2:]
        if kind == 0x90 and len(raw) >= 3 and data[1] > 0:
            sounding.add((status & 0x0F, data[0]))
        elif kind in (0x80, 0x90) and len(raw) >= 3:
            sounding.discard((status & 0x0F, data[0]))
        ended = status == 0xFF and raw.endswith(b"\xff\x2f\x00")
    if ended:
        return bytes(out)
    for channel, key in sorted(sounding):
        out += write_var_len(cutoff - last) + bytes([0x80 | channel, key, 0])
        last = cutoff
    out += b"\x00\xff\x2f\x00"
    return bytes(out)


def chunks(data):
    i = 0
    while len(data) - i >= 8:
        length = int.from_bytes(data[i + 4 : i + 8], "big")
        yield data[i : i + 4], data[i + 8 : i + 8 + length]
        i += 8 + length


def cut_file(data, cutoff):
    out = bytearray()
    for kind, body in chunks(data):
        if kind == b"MTrk":
            body = cut_track(body, cutoff)
        out += kind + len(body).to_bytes(4, "big") + body
    return bytes(out)


def last_tick(data):
    return max(
        (t for kind, body in chunks(data) if kind == b"MTrk" for t, _, _ in events(body)),
        default=0,
    )


def small_seed(data, most):
    """The longest cut of data that fits in most bytes, or None."""
    low, high, best = 0, last_tick(data), None
    while low <= high:
        middle = (low + high) // 2
        cut = cut_file(data, middle)
        if len(cut) <= most:
            best, low = cut, middle + 1
        else:
            high = middle - 1
    return best


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    most, out_dir = int(sys.argv[1]), sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for path in sys.argv[3:]:
        target = os.path.join(out_dir, os.path.basename(path))
        with open(path, "rb") as f:
            data = f.read()
        if len(data) <= most:
            shutil.copyfile(path, target)
            continue
        seed = small_seed(data, most)
        if seed is not None:
            with open(target, "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
