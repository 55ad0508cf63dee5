#!/usr/bin/python3
"""The harmony tables of the shared samples and the bundled one, a broken file among them,
read back with Python's own csv and json: every analysed row of `dump --stage analysis` is
one row, at the same tick, bar and key, with the same labels and spelled notes; the CSV and
the JSON Lines hold the same values.
    harmony_readback.py KORVEL_CLI SHARED_MIDI SAMPLES
Exit 77 (skipped) without the shared files, unless CI=true."""
import csv
import json
import os
import subprocess
import sys
import tempfile

KEY_NAMES = ["C/a", "G/e", "D/h", "A/fis", "E/cis", "H/gis", "Fis/dis", "Cis/ais",
             "F/d", "B/g", "Es/c", "As/f", "Des/b", "Ges/es", "Ces/as"]
COLUMNS = ["file", "status", "bar", "beat", "tick", "seconds", "meter", "key_signature",
           "chord", "root_pc", "root_name", "chord_type", "chord_tones", "key", "key_label",
           "mode", "mode_label", "tonic", "function", "notes"]
BROKEN_REASON = "file ends inside the header of chunk 1"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def run(cli, *args):
    return subprocess.run([cli, *args], capture_output=True)


def dump(cli, path, stage):
    out = run(cli, "dump", path, "--stage", stage)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.decode("latin-1").split("\n")
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:] if line]


def key_index_of_value(value):
    if 0 <= value <= 7:
        return value
    if 249 <= value <= 255:
        return 7 + 256 - value
    return None


def expected_rows(cli, path):
    """What the pages show at each row with a chord label, from the dumps."""
    analysis = dump(cli, path, "analysis")
    rounded = dump(cli, path, "rounded")
    notes = []
    for a, r in zip(analysis, rounded):
        if 1 <= int(r["Kind"]) <= 16 and a["NoteName"]:
            start = int(r["Start"])
            notes.append((start, start + max(int(r["Duration"]), 1), int(r["Type"]),
                          a["NoteName"], int(a["StaffOctave"]) - 1))
    rows, bar, key, signature = [], 0, 0, 0
    for a, r in zip(analysis, rounded):
        other = int(r["Kind"]) == 255
        if other and int(r["Type"]) == 1:
            bar += 1
        if int(a["KeyMark"]) == 254 and int(a["KeyIndex"]) < 15:
            key = int(a["KeyIndex"])
        if other and int(r["Type"]) == 89:
            found = key_index_of_value(int(r["Value"]))
            signature = signature if found is None else found
            key = signature
        if not a["ChordLabel"]:
            continue
        tick = int(r["Start"])
        sounding = sorted({(k, name, octave) for s, e, k, name, octave in notes if s <= tick < e})
        root = int(a["ChordRoot"])
        rows.append({
            "bar": bar, "tick": tick, "chord": a["ChordLabel"], "key_label": a["KeyLabel"],
            "mode_label": a["KeyModeLabel"], "function": a["FunctionLabel"],
            "key": KEY_NAMES[key], "key_signature": KEY_NAMES[signature],
            "root_pc": None if root == 255 else root % 12,
            "chord_tones": [int(t) % 12 for t in a["ChordTones"].split()],
            "notes": ["%s%d" % (name, octave) for _, name, octave in sounding],
        })
    return rows


def unguarded(text):
    """A field as it was before the table kept it from spreadsheets' formulas."""
    return text[1:] if text.startswith("'") else text


def typed(row, plain=False):
    """A CSV row with the types of the JSON Lines."""
    out = {}
    if not plain:
        row = {name: unguarded(text) for name, text in row.items()}
    for name, text in row.items():
        if name in ("bar", "beat", "tick", "root_pc"):
            out[name] = int(text) if text else None
        elif name == "seconds":
            out[name] = float(text) if text else None
        elif name == "chord_tones":
            out[name] = [int(t) for t in text.split()] if text or row["status"] == "ok" else None
        elif name == "notes":
            out[name] = text.split() if text or row["status"] == "ok" else None
        elif name in ("chord", "key_label", "mode_label", "function"):
            out[name] = text if row["status"] == "ok" else None
        else:
            out[name] = text if text else None
    return out


def main():
    cli, shared, samples = sys.argv[1:4]
    if not os.path.isdir(shared):
        print("the shared MIDI files are not there: %s is missing" % shared)
        return 1 if os.environ.get("CI") == "true" else 77
    good = sorted(os.path.join(shared, f) for f in os.listdir(shared) if f.endswith(".mid"))
    good.append(os.path.join(samples, "jam_satie_gymnopedie_no1.mid"))
    check(len(good) == 10, "ten sample files, found %d" % len(good))
    work = tempfile.mkdtemp()
    broken = os.path.join(work, "broken.mid")
    with open(broken, "wb") as f:
        f.write(b"MTh")
    files = good[:3] + [broken] + good[3:]

    tables = {}
    for kind, fmt, extra in (("csv", "csv", []), ("plain", "csv", ["--csv-plain"]),
                             ("jsonl", "jsonl", [])):
        out = os.path.join(work, "harmony-%s.%s" % (kind, fmt))
        result = run(cli, "harmony", *files, "--format", fmt, "--out", out, "--jobs", "3", *extra)
        check(result.returncode == 6, "%s: exit status %d, not 6" % (kind, result.returncode))
        check(result.stderr.decode() == "korvel-cli: %s: %s\n" % (broken, BROKEN_REASON),
              "%s: stderr %r" % (kind, result.stderr))
        with open(out, newline="", encoding="utf-8") as f:
            if fmt == "csv":
                reader = csv.DictReader(f, strict=True)
                check(reader.fieldnames == COLUMNS, "csv header %r" % reader.fieldnames)
                tables[kind] = [typed(row, kind == "plain") for row in reader]
            else:
                tables[kind] = [json.loads(line) for line in f]
                for row in tables[kind]:
                    check(list(row) == COLUMNS, "json keys %r" % list(row))
    csv_rows, json_rows = tables["csv"], tables["jsonl"]
    check(csv_rows == json_rows, "the CSV and the JSON Lines differ")
    check(tables["plain"] == csv_rows, "the plain CSV differs from the guarded one read back")

    # Each file's rows together, in the order given.
    order = []
    for row in json_rows:
        if not order or order[-1] != row["file"]:
            order.append(row["file"])
    check(order == files, "files in the order %r" % order)

    failed = [row for row in json_rows if row["file"] == broken]
    check(len(failed) == 1 and failed[0]["status"] == BROKEN_REASON and
          all(v is None for k, v in failed[0].items() if k not in ("file", "status")),
          "the broken file's row %r" % failed)

    for path in good:
        got = [row for row in json_rows if row["file"] == path]
        want = expected_rows(cli, path)
        name = os.path.basename(path)
        if not check(len(got) == len(want), "%s: %d rows, %d analysed" % (name, len(got), len(want))):
            continue
        for i, (g, w) in enumerate(zip(got, want)):
            check(g["status"] == "ok", "%s row %d: status %r" % (name, i, g["status"]))
            for column, value in w.items():
                check(g[column] == value, "%s row %d: %s %r, the dumps say %r"
                      % (name, i, column, g[column], value))
            for column in ("bar", "beat", "tick"):
                check(isinstance(g[column], int), "%s row %d: %s not an integer" % (name, i, column))
            check(g["beat"] >= 1 and g["seconds"] >= 0, "%s row %d: beat, seconds" % (name, i))
            if i > 0:
                check(g["seconds"] >= got[i - 1]["seconds"], "%s row %d: time runs back" % (name, i))

    for what in failures[:40]:
        print(what)
    if len(failures) > 40:
        print("... and %d more" % (len(failures) - 40))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
