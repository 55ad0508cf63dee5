#!/usr/bin/env bash
# Times korvel-cli against the programs a user would otherwise reach for, in paired runs
# (one run of each program per round, medians of the rounds), on the shared songs:
#   pdf     all pages as one PDF, against `mscore3 -o out.pdf` (skipped without mscore3)
#   png     all pages as PNG, milliseconds per page; and each page past the first, which
#           leaves out start-up and the song's analysis
#   loaded  `dump --stage loaded` against `midicsv` (skipped without midicsv)
# Usage: bench/side-by-side.sh [KORVEL_CLI] [ROUNDS] [FILE.mid ...]   (NO_MSCORE=1: not mscore3)
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$here/build-bench/korvel-cli}
rounds=${2:-5}
shift 2 2>/dev/null || shift $#
files=("$@")
[ ${#files[@]} -eq 0 ] && files=("$here"/../shared/midi/*.mid)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}

# Seconds one run of the command takes.
seconds() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    echo "$(((t1 - t0) / 1000))e-6"
}
median() { sort -g | awk '{v[NR]=$1} END {m=int((NR+1)/2); printf "%.4f", (NR%2 ? v[m] : (v[m]+v[m+1])/2)}'; }
pages() { "$cli" dump "$1" --stage layout 2>/dev/null | awk '$1=="page" && $2>0' | wc -l; }

printf "%-36s %6s %9s %9s %7s %9s %9s %9s %9s %6s\n" song pages pdf mscore3 ratio "png/page" "png+1" \
    loaded midicsv ratio
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    n=$(pages "$f")
    : >"$work/k" ; : >"$work/m"; : >"$work/p"; : >"$work/o"; : >"$work/l"; : >"$work/c"
    for _ in $(seq "$rounds"); do
        seconds "$cli" export "$f" --out "$work/out" --format pdf >>"$work/k"
        [ -z "${NO_MSCORE:-}" ] && command -v mscore3 >/dev/null &&
            seconds mscore3 -o "$work/ms.pdf" "$f" >>"$work/m"
        seconds "$cli" export "$f" --out "$work/out" --format png >>"$work/p"
        seconds "$cli" export "$f" --out "$work/out" --format png --pages 1 >>"$work/o"
        seconds "$cli" dump "$f" --stage loaded >>"$work/l"
        command -v midicsv >/dev/null && seconds midicsv "$f" >>"$work/c"
    done
    k=$(median <"$work/k"); p=$(median <"$work/p"); o=$(median <"$work/o"); l=$(median <"$work/l")
    m=$( [ -s "$work/m" ] && median <"$work/m" || echo nan)
    c=$( [ -s "$work/c" ] && median <"$work/c" || echo nan)
    extra=$(if [ "$n" -gt 1 ]; then echo "($p - $o) * 1000 / ($n - 1)" | bc -l; else echo 0; fi)
    printf "%-36s %6d %9s %9s %7.1f %9.1f %9.1f %9s %9s %6.2f\n" "$(basename "$f" .mid)" "$n" "$k" \
        "$m" "$(echo "$m / $k" | bc -l 2>/dev/null || echo 0)" "$(echo "$p * 1000 / $n" | bc -l)" \
        "$extra" "$l" "$c" "$(echo "$l / $c" | bc -l 2>/dev/null || echo 0)"
done
