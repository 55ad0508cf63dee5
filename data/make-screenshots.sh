#!/bin/sh
# The pictures the AppStream metainfo shows, made by Korvel's own export of the bundled sample:
# a staff page with its analysis lines, as the window shows and saves it.
# usage: data/make-screenshots.sh [KORVEL-CLI]     (default build/korvel-cli)
set -eu
cd "$(dirname "$0")/.."
cli=${1:-build/korvel-cli}
"$cli" export data/samples/jam_satie_gymnopedie_no1.mid --format png --pages 1 \
    --out data/screenshots/staff-page
mv data/screenshots/staff-page1.png data/screenshots/staff-page.png
rm -f data/screenshots/.staff-page.png.korvel-set
