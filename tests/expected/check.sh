#!/bin/sh
# Runs korvel-cli over the MIDI files of this folder and compares every table, the page
# drawings and the MusicXML score, byte for byte, with those stored in NAME/ beside each
# file; with --update, stores what it printed instead. The drawings and the scores are most
# of the bytes, so they are stored gzip-compressed (gzip -9n, no name or time) and compared
# decompressed.
# usage: tests/expected/check.sh KORVEL_CLI [--update]
set -eu

usage() {
    echo "usage: $0 KORVEL_CLI [--update]" >&2
    exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
cli=$1
update=0
if [ $# -eq 2 ]; then
    [ "$2" = --update ] || usage
    update=1
fi
case $cli in /*) ;; *) cli=$(pwd)/$cli ;; esac
[ -x "$cli" ] || { echo "$0: $cli is not a program" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM

stages="song loaded trackgrid info rounded grid lists changes analysis groups layout draw"
# The stages that --tracks changes.
chosen_stages="rounded grid lists changes analysis groups layout draw"
resolutions="1/8 1/16 1/32"
# Pieces kept for their triplets: stored only at 1/16 with triplets, from rounding on.
triplet_pieces="openmsx_boogi_marabi_redfarn"

failed=0
# Runs korvel-cli with the arguments after the first, its output into file $1 (or, for an
# export, wherever --out says); a failing run is reported and counts as a difference.
run() {
    out=$1
    shift
    status=0
    "$cli" "$@" >"$out" 2>"$tmp/stderr" || status=$?
    if [ $status -ne 0 ] || [ -s "$tmp/stderr" ]; then
        echo "korvel-cli $*: exit status $status" >&2
        head -n 5 "$tmp/stderr" >&2
        failed=1
    fi
}

# Everything, into $tmp/new/NAME/. Run from this folder, so that no output can depend on
# where the checkout is.
cd "$here"
for file in *.mid; do
    name=${file%.mid}
    dir=$tmp/new/$name
    mkdir -p "$dir"
    # Every listed track, when the default choice leaves some out (a drum track).
    all=$("$cli" tracks "$file" | awk -F'\t' 'NR > 1 { print $1 }' | paste -sd, -)
    chosen=$("$cli" tracks "$file" | awk -F'\t' 'NR > 1 && $2 == 1 { print $1 }' | paste -sd, -)
    case " $triplet_pieces " in
    *" $name "*)
        for stage in $chosen_stages; do
            run "$dir/1_16t.$stage.tsv" dump "$file" --stage "$stage" --resolution 1/16t
        done
        run /dev/null export "$file" --format musicxml --out "$dir/1_16t" --resolution 1/16t
        continue
        ;;
    esac
    for res in $resolutions; do
        r=$(echo "$res" | tr / _)
        for stage in $stages; do
            run "$dir/$r.$stage.tsv" dump "$file" --stage "$stage" --resolution "$res"
        done
        run /dev/null export "$file" --format musicxml --out "$dir/$r" --resolution "$res"
        if [ "$all" != "$chosen" ]; then
            for stage in $chosen_stages; do
                run "$dir/$r.all.$stage.tsv" dump "$file" --stage "$stage" --resolution "$res" \
                    --tracks "$all"
            done
            run /dev/null export "$file" --format musicxml --out "$dir/$r.all" \
                --resolution "$res" --tracks "$all"
        fi
    done
    run "$dir/1_16.norow.draw.tsv" dump "$file" --stage draw --resolution 1/16 --no-analysis-row
done

if [ $failed -ne 0 ] && [ $update -eq 1 ]; then
    echo "$0: korvel-cli failed, nothing stored" >&2
    exit 1
fi

packed() { # whether output $1 is stored compressed
    case $1 in *.draw.tsv | *.musicxml) return 0 ;; *) return 1 ;; esac
}

# The stored form of output $1 (a path under NAME/), decompressed into $2.
stored() {
    if packed "$1"; then
        [ -f "$here/$1.gz" ] && gzip -dc "$here/$1.gz" >"$2"
    else
        [ -f "$here/$1" ] && cp "$here/$1" "$2"
    fi
}

# The loops below split on blanks: the file names here hold none.
mkdir -p "$tmp/old"
count=0
differing=0
cd "$tmp/new"
for out in $(find . -type f | sed 's|^\./||' | LC_ALL=C sort); do
    count=$((count + 1))
    old=$tmp/old/current
    rm -f "$old"
    if stored "$out" "$old" && cmp -s "$old" "$out"; then
        continue
    fi
    differing=$((differing + 1))
    if [ $update -eq 1 ]; then
        mkdir -p "$here/$(dirname "$out")"
        if packed "$out"; then
            gzip -9n -c "$out" >"$here/$out.gz"
        else
            cp "$out" "$here/$out"
        fi
        echo "stored $out"
    elif [ -f "$old" ]; then
        echo "differs: $out"
        diff -u --label "stored $out" --label "now $out" "$old" "$out" | head -n 20
    else
        echo "not stored: $out"
    fi
done

# Stored outputs that nothing makes any more.
cd "$here"
for kept in $(find . -mindepth 2 -type f | sed 's|^\./||' | LC_ALL=C sort); do
    out=${kept%.gz}
    [ -f "$tmp/new/$out" ] && continue
    differing=$((differing + 1))
    if [ $update -eq 1 ]; then
        rm "$kept"
        echo "removed $kept"
    else
        echo "no longer made: $kept"
    fi
done

if [ $update -eq 1 ]; then
    echo "$differing of $count outputs stored anew; review the diff of tests/expected/"
elif [ $differing -gt 0 ]; then
    echo "$differing of $count outputs differ from tests/expected/;" \
        "after a deliberate change: make expected"
fi
[ $failed -eq 0 ] || exit 1
[ $update -eq 1 ] || [ $differing -eq 0 ]
