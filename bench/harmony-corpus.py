#!/usr/bin/python3
"""Files per second and peak memory of `korvel-cli harmony` over a corpus of FILES files,
generated songs of 100 to 3,000 notes and copies of the real samples, names fed on standard
input: at each job count of JOBS, then at the last job count for lists of several lengths
(the same files named again), which shows that memory does not grow with the number of
files. Memory is sampled every 10 ms: the peak of the parent (the one process that lives
through the whole run) and of all processes of the run together.
    bench/harmony-corpus.py [KORVEL_CLI] [--files 1000] [--jobs 1,N] [--lengths 250,1000,4000]
(default: build-bench/korvel-cli, else build/korvel-cli; N the cores)"""
import argparse
import os
import runpy
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def song_maker():
    return runpy.run_path(os.path.join(HERE, "make-song.py"))


def write_song(maker, path, seed, notes):
    # As make-song.py writes its songs, with seeds of their own so that no two are alike.
    track, busy = maker["track"], maker["busy"]
    conductor = track([(0, b"\xff\x58\x04\x04\x02\x18\x08"), (0, b"\xff\x51\x03\x07\xa1\x20")])
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 3, 480))
        f.write(conductor + busy(seed, 1, notes // 2) + busy(seed + 1, 2, notes - notes // 2))


def corpus(folder, count):
    real = [os.path.join(ROOT, "data", "samples", "jam_satie_gymnopedie_no1.mid")]
    shared = os.path.join(ROOT, "..", "shared", "midi")
    if os.path.isdir(shared):
        real += sorted(os.path.join(shared, f) for f in os.listdir(shared) if f.endswith(".mid"))
    maker = song_maker()
    files = []
    for i in range(count):
        path = os.path.join(folder, "song%05d.mid" % i)
        if i % 10 == 0:  # a real file among every ten
            shutil.copyfile(real[(i // 10) % len(real)], path)
        else:
            write_song(maker, path, 2 * i + 1, 100 + (i * 389) % 2901)
        files.append(path)
    return files


def rss_kb(pid, field="VmRSS"):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def group_rss_kb(pgid):
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[2]) == pgid:  # the fields after the name: state, ppid, pgrp
                total += rss_kb(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return total


def measure(cli, names, jobs, out):
    listing = b"".join(n.encode() + b"\0" for n in names)
    start = time.monotonic()
    p = subprocess.Popen([cli, "harmony", "--files-from", "-", "--jobs", str(jobs), "--out", out],
                         stdin=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    # Fed while the run goes on: the names are read as they are needed.
    def feed():
        p.stdin.write(listing)
        p.stdin.close()
    feeder = threading.Thread(target=feed)
    feeder.start()
    parent = group = 0
    while p.poll() is None:
        parent = max(parent, rss_kb(p.pid, "VmHWM"))
        group = max(group, group_rss_kb(p.pid))
        time.sleep(0.01)
    seconds = time.monotonic() - start
    feeder.join()
    if p.returncode not in (0, 6):
        sys.exit("korvel-cli harmony: exit status %d" % p.returncode)
    return seconds, parent, group


def main():
    default_cli = os.path.join(ROOT, "build-bench", "korvel-cli")
    if not os.path.exists(default_cli):
        default_cli = os.path.join(ROOT, "build", "korvel-cli")
    parser = argparse.ArgumentParser()
    parser.add_argument("cli", nargs="?", default=default_cli)
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--jobs", default="1,%d" % os.cpu_count())
    parser.add_argument("--lengths", default="250,1000,4000")
    args = parser.parse_args()
    jobs = [int(j) for j in args.jobs.split(",")]
    work = tempfile.mkdtemp()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        files = corpus(work, args.files)
        out = os.path.join(work, "harmony.csv")
        print("%-8s %5s %9s %9s %15s %15s" % ("files", "jobs", "seconds", "files/s",
                                             "parent peak MB", "all peak MB"))
        runs = [(args.files, j) for j in jobs]
        runs += [(n, jobs[-1]) for n in (int(x) for x in args.lengths.split(","))]
        for count, j in runs:
            names = [files[i % len(files)] for i in range(count)]
            seconds, parent, group = measure(args.cli, names, j, out)
            print("%-8d %5d %9.2f %9.1f %15.1f %15.1f" % (count, j, seconds, count / seconds,
                                                        parent / 1024, group / 1024))
            sys.stdout.flush()
        with open(out, newline="") as f:
            rows = sum(1 for _ in f) - 1
        print("last table: %d rows" % rows)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
