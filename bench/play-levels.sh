#!/bin/sh
# How loud the player plays the real files: the peak, the RMS level and the samples at full
# scale of the first SECONDS (20) of every file, played through SDL's disk driver, with the
# length the player reports beside the tempo map's; then Timidity's render of each file
# measured the same way, when timidity is installed.
# usage: bench/play-levels.sh [BUILD] [FOLDER] [SECONDS]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
folder=${2:-$root/../shared/midi}
seconds=${3:-20}
tool=$build/korvel-play-levels
[ -x "$tool" ] || cmake --build "$build" --target korvel-play-levels >/dev/null || exit 1
echo "# Korvel (FluidSynth, $(basename "$(readlink -f /usr/share/sounds/sf2/default-GM.sf2)"))"
"$tool" --seconds "$seconds" "$folder"/*.mid 2>/dev/null
command -v timidity >/dev/null || exit 0
echo "# timidity -Ow"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for file in "$folder"/*.mid; do
    wav=$tmp/$(basename "$file" .mid).wav
    timidity -Ow -o "$wav" "$file" >/dev/null 2>&1 && "$tool" --seconds "$seconds" --measure "$wav"
done
