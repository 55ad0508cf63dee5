#!/usr/bin/env bash
# Peak memory per note of the whole pipeline (reading, rounding, analysis, every staff page
# drawn) on a written song of NOTES notes, with the time it took.
#   bench/peak-memory.sh [KORVEL_CLI] [NOTES]   (default: build-bench/korvel-cli, 300000)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$here/build-bench/korvel-cli}
notes=${2:-300000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/bench/make-song.py" "$notes" "$work/song.mid"
/usr/bin/time -f "%M %e" -o "$work/time" "$cli" dump "$work/song.mid" --stage layout >/dev/null
read -r kb seconds <"$work/time"
echo "notes $notes  peak $((kb / 1024)) MB  $(echo "$kb * 1024 / $notes" | bc) bytes/note  ${seconds} s"
