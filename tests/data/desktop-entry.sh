#!/bin/sh
# The desktop entry and the AppStream metainfo pass their validators and agree: the launchable
# is the desktop file, the media types are those it opens, the newest release is the
# program's version, and the icon and the screenshot are there.
# usage: desktop-entry.sh SOURCE_ROOT VERSION
set -eu
root=$1 version=$2
id=org.korvel.Korvel
desktop=$root/data/$id.desktop metainfo=$root/data/$id.metainfo.xml
for tool in appstreamcli desktop-file-validate xmllint; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool (scripts/install-deps.sh)"; exit 77; }
done
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

appstreamcli validate --no-net "$metainfo" >&2 || fail "appstreamcli validate"
said=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate"
[ -z "$said" ] || fail "desktop-file-validate: $said"

xpath() { xmllint --xpath "$1" "$metainfo"; }
[ "$(xpath 'string(//id)')" = "$id" ] || fail "the id is not $id"
[ "$(xpath 'string(//launchable[@type="desktop-id"])')" = "$id.desktop" ] ||
    fail "the launchable is not $id.desktop"
types=$(xpath '//provides/mediatype/text()' | sort | tr '\n' ';')
opens=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort | tr '\n' ';')
[ "$types" = "$opens" ] || fail "media types $types, but the desktop file opens $opens"
newest=$(xpath 'string(//releases/release[1]/@version)')
[ "$newest" = "$version" ] || fail "the newest release is $newest, the program is $version"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ "$(xpath 'string(//icon[@type="stock"])')" = "$icon" ] || fail "the icons differ"
[ -f "$root/data/$icon.svg" ] && [ -f "$root/data/$icon.png" ] || fail "no icon $icon"
shot=$(xpath 'string(//screenshot/image)')
[ -f "$root/data/screenshots/${shot##*/}" ] || fail "no screenshot ${shot##*/} in data/screenshots"
exit $failed
