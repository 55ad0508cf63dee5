# Shared by the cost benches, sourced after `set -u` with the script's own arguments:
# [KORVEL_CLI] [REAL_FOLDER] [HOSTILE_FOLDER]. Sets root, cli, real, hostile, largest (the
# largest real sample) and work (a folder removed at exit), and defines measure.
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build-bench/korvel-cli}
real=${2:-$root/../shared/midi}
hostile=${3:-$root/../shared/midi-hostile}
largest=$(ls -S "$real"/*.mid | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure COMMAND...: runs it, its output thrown away, and sets seconds (wall time, to the
# millisecond), peak_kb (its peak resident memory) and status (its exit code).
measure() {
    start=$(date +%s.%N)
    /usr/bin/time -f '%M %x' -o "$work/measure" "$@" >/dev/null 2>&1
    seconds=$(echo "$start $(date +%s.%N)" | awk '{ printf "%.3f", $2 - $1 }')
    read -r peak_kb status <<EOF
$(tail -n 1 "$work/measure")
EOF
}
