#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Korvel need.
# Idempotent: packages already present are skipped; sudo is used when not root.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    qt6-base-dev libjpeg62-turbo-dev libpng-dev fonts-liberation
    libsdl2-dev libfluidsynth-dev fluid-soundfont-gm libsndfile1-dev lame
    libpugixml-dev qt6-svg-dev libxml2-utils
    zlib1g-dev poppler-utils
    librsvg2-bin # rsvg-convert: the tests draw the SVG pages with a real SVG renderer
    parallel
    python3-pandas jq csvkit # the README's harmony recipes, run by the tests
    musescore3 # a notation program reading the exported scores back in the tests
    man-db bash-completion # the man pages rendered and the completion run in the tests
    appstream desktop-file-utils # the metainfo and the desktop entry validated in the tests
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
