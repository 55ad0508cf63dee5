#!/bin/sh
# Builds the Debian package, installs it with apt as a user would, tries what it installed,
# and purges it: none of its files may stay behind. Installs and removes the package korvel on
# this machine (root, or sudo). NO_BUILD=1 takes the package built before.
# usage: scripts/check-deb.sh
set -eu
cd "$(dirname "$0")/.."
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
version=$(dpkg-parsechangelog -S Version)
deb=$(cd .. && pwd)/korvel_${version}_$(dpkg --print-architecture).deb
[ -n "${NO_BUILD:-}" ] || dpkg-buildpackage -us -uc -b
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "check-deb: FAIL: $*" >&2; failed=1; }
step() { echo "check-deb: $*"; }

step "lintian"
lintian --fail-on error --info "$deb" || fail "lintian reports errors"

step "apt-get install $deb"
$SUDO apt-get install -y -q "$deb" >"$work/apt.log" || { cat "$work/apt.log"; exit 1; }
dpkg -L korvel | sort >"$work/files"

step "the installed programs"
sample=/usr/share/korvel/samples/jam_satie_gymnopedie_no1.mid
/usr/bin/korvel-cli export "$sample" --format pdf --out "$work/sample" || fail "export to PDF"
head -c 5 "$work/sample.pdf" | grep -q '%PDF-' || fail "no PDF written"
env -u XDG_RUNTIME_DIR /usr/bin/korvel-cli export "$sample" --format png --pages 1 --out "$work/page" \
    2>"$work/stderr" || fail "export to PNG (the page writer module)"
[ -s "$work/page1.png" ] && [ ! -s "$work/stderr" ] || fail "PNG export: $(cat "$work/stderr")"
[ "$(/usr/bin/korvel --version)" = "korvel $version" ] || fail "korvel --version"
[ "$(/usr/bin/korvel-cli --version)" = "korvel-cli $version" ] || fail "korvel-cli --version"
man -w korvel-cli >/dev/null && man -w korvel >/dev/null || fail "man -w finds no page"
loaded=$(bash -c '. /usr/share/bash-completion/bash_completion
    _completion_loader korvel-cli; complete -p korvel-cli' 2>&1)
[ "$loaded" = "complete -F _korvel_cli korvel-cli" ] || fail "completion: $loaded"
appstreamcli validate --no-net /usr/share/metainfo/org.korvel.Korvel.metainfo.xml >/dev/null ||
    fail "the installed metainfo"
desktop-file-validate /usr/share/applications/org.korvel.Korvel.desktop || fail "desktop entry"

step "apt-get purge korvel"
$SUDO apt-get purge -y -q korvel >"$work/apt.log" || { cat "$work/apt.log"; exit 1; }
while read -r file; do
    # Folders shared with other packages stay; the package's own files and folders go.
    if [ -d "$file" ]; then
        case $file in */korvel) [ ! -e "$file" ] || fail "left behind: $file" ;; esac
    elif [ -e "$file" ] || [ -L "$file" ]; then
        fail "left behind: $file"
    fi
done <"$work/files"
[ "$failed" -eq 0 ] && step "all well"
exit $failed
