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
           "mode", "mode_label", "tonic", "function", "notes", "roman", "bass", "inversion",
           "duration_beats", "duration_seconds", "midi_notes", "pitch_classes",
           "key_signature_mode"]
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
        elif name in ("seconds", "duration_beats", "duration_seconds"):
            out[name] = (int(text) if text.isdigit() else float(text)) if text else None
        elif name in ("midi_notes", "pitch_classes"):
            out[name] = [int(t) for t in text.split()] if text or row["status"] == "ok" else None
        elif name == "chord_tones":
            out[name] = [int(t) for t in text.split()] if text or row["status"] == "ok" else None
        elif name == "notes":
            out[name] = text.split() if text or row["status"] == "ok" else None
        elif name in ("chord", "key_label", "mode_label", "function"):
            out[name] = text if row["status"] == "ok" else None
        else:
            out[name] = text if text else None
    return out


STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "H": 11, "B": 11}
MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
NUMERALS = ["I", "II", "III", "IV", "V", "VI", "VII"]
QUALITIES = {  # the chord types a numeral's case and sign say
    ("upper", ""): {"major"}, ("lower", ""): {"minor"}, ("lower", "o"): {"diminished"},
    ("upper", "+"): {"augmented"}, ("upper", "7"): {"dominant seventh"},
    ("lower", "o7"): {"diminished seventh"}, ("lower", "ø7"): {"half-diminished seventh"}}
TRIAD_FIGURES = {"": 0, "6": 1, "64": 2}
SEVENTH_FIGURES = {"7": 0, "65": 1, "43": 2, "42": 3}


def degree_pc(text, tonic_pc, mode):
    """The pitch class of a numeral's degree ("bVI", "#iv") in a key, and the rest of the text."""
    alteration = 0
    while text[:1] in ("b", "#"):
        alteration += -1 if text[0] == "b" else 1
        text = text[1:]
    for i in reversed(range(7)):
        if text.upper().startswith(NUMERALS[i]):
            scale = MAJOR if mode == "major" else MINOR
            case = "upper" if text.startswith(NUMERALS[i]) else "lower"
            return (tonic_pc + scale[i] + alteration) % 12, case, text[len(NUMERALS[i]):]
    return None, None, text


def roman_agrees(row):
    """Whether the roman column says the root, type and inversion the other columns say."""
    roman, kind = row["roman"], (row["chord_type"] or "").replace(" without third", "").replace(
        " without fifth", "")
    tonic = row["tonic"]
    tonic_pc = (STEPS[tonic[0].upper()] + tonic.count("is") - tonic[1:].count("s") +
                tonic[1:].count("is") - (1 if tonic[0] in "bB" else 0)) % 12
    head, _, target = roman.partition("/")
    if target:  # an applied chord: V7 of the degree a fifth below, vii of one a semitone above
        target_pc, _, rest = degree_pc(target, tonic_pc, row["mode"])
        if target_pc is None or rest:
            return False
        root = (target_pc + 7) % 12 if head.startswith("V") else (target_pc - 1) % 12
        _, case, sign = degree_pc(head, 0, "major")
    else:
        root, case, sign = degree_pc(head, tonic_pc, row["mode"])
    if root != row["root_pc"]:
        return False
    seventh = "seventh" in kind
    figures = SEVENTH_FIGURES if seventh else TRIAD_FIGURES
    mark = sign.rstrip("0123456789")
    figure = sign[len(mark):]
    if seventh and figure:
        mark += "7"
    if figure not in figures or kind not in QUALITIES.get((case, mark), set()):
        return False
    position = ["root", "1st", "2nd", "3rd"][figures[figure]]
    return row["inversion"] in (None, position) and (row["inversion"] or figure in ("", "7"))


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
            if g["roman"] is not None or (g["root_pc"] is not None and g["mode"] is not None and
                                          g["chord_type"] not in ("third", "fifth")):
                check(g["roman"] is not None and roman_agrees(g),
                      "%s row %d: roman %r for %r %r %r %r, bass %r %r" % (
                          name, i, g["roman"], g["root_pc"], g["chord_type"], g["mode"],
                          g["tonic"], g["bass"], g["inversion"]))
            if i > 0:
                check(g["seconds"] >= got[i - 1]["seconds"], "%s row %d: time runs back" % (name, i))

    # The opening of Bach's first prelude, by hand: C, (D7 without its third)/C, G/B and G7/B,
    # C, a minor/C.
    bach = [(r["bar"], r["beat"], r["roman"], r["bass"], r["inversion"]) for r in json_rows
            if r["file"].endswith("jam_bach_prelude_c_major_bwv846.mid") and r["bar"] <= 5 and
            r["beat"] in (1, 2)]
    check(bach == [(1, 1, "I", "C4", "root"), (1, 2, "I", "C4", "root"),
                   (2, 1, "V42/V", "C4", "3rd"), (2, 2, None, "C4", None),
                   (3, 1, "V6", "H3", "1st"), (3, 2, "V65", "H3", "1st"),
                   (4, 1, "I", "C4", "root"), (4, 2, "I", "C4", "root"),
                   (5, 1, "vi6", "C4", "1st"), (5, 2, "vi6", "C4", "1st")],
          "the prelude's opening: %r" % bach)

    for what in failures[:40]:
        print(what)
    if len(failures) > 40:
        print("... and %d more" % (len(failures) - 40))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
