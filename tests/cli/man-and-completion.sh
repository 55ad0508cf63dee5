#!/bin/sh
# The man page and the bash completion hold every command, option and value of korvel-cli's
# table, as korvel-cli-docs lists them; the completion offers them where they are typed, and
# MIDI files where a file is read.
# usage: man-and-completion.sh KORVEL-CLI-DOCS KORVEL-CLI BUILD
set -eu
docs=$1 cli=$2 build=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

"$docs" options >"$work/options"
[ -s "$work/options" ] || fail "korvel-cli-docs lists no options"

# The pages render without a warning; korvel-cli's lists every option under its command.
for page in korvel.1 korvel-cli.1; do
    warnings=$(groff -man -ww -z "$build/$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
done
groff -man -Tutf8 -P-cbou -rLL=200n "$build/korvel-cli.1" 2>/dev/null >"$work/man.txt"
section() { # the lines of the man page's subsection of a command ("-": every command)
    heading="korvel-cli $1"
    [ "$1" = - ] && heading="Every command"
    awk -v h="$heading" '/^   [^ ]/ { inside = index($0, "   " h) == 1 } inside' "$work/man.txt"
}
while read -r command option choices; do
    [ -n "$option" ] || continue
    section "$command" | grep -q -- "^       $option\( \|$\)" ||
        fail "korvel-cli.1 lists no $option under $command"
    for value in $choices; do
        # A value list too long for the option's line has a section of its own.
        section "$command" | grep -q -- "^       $option .*$value" ||
            grep -q "^       $value\( \|$\)" "$work/man.txt" ||
            fail "korvel-cli.1: $command $option has no value $value"
    done
    [ "$command" = - ] && continue
    "$cli" "$command" --help | grep -q -- "^  $option\( \|$\)" ||
        fail "korvel-cli $command --help lists no $option"
done <"$work/options"
grep -q 'KORVEL_SOUNDFONT' "$build/korvel.1" && grep -q 'SDL_AUDIODRIVER' "$build/korvel.1" ||
    fail "korvel.1 names not the sound's environment"

# What the completion offers for the words typed ($1 ...; the last is the word completed).
complete_words() {
    bash -c '
        [ "$LOAD" = yes ] && . /usr/share/bash-completion/bash_completion
        . "$COMPLETION"
        COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _korvel_cli
        printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' korvel-cli "$@" 2>/dev/null
}
export COMPLETION="$build/korvel-cli.bash"
loads="no"
[ -f /usr/share/bash-completion/bash_completion ] && loads="no yes"
sorted() { printf '%s\n' "$@" | sort | tr '\n' ' '; }
for LOAD in $loads; do
    export LOAD
    registered=$(bash -c '. "$COMPLETION"; complete -p korvel-cli')
    [ "$registered" = "complete -F _korvel_cli korvel-cli" ] || fail "complete -p: $registered"
    commands=$(awk 'NF == 1 { print $1 }' "$work/options")
    globals=$(awk '$1 == "-" { print $2 }' "$work/options")
    [ "$(complete_words korvel-cli '')" = "$(sorted $commands $globals)" ] ||
        fail "(bash-completion $LOAD) commands: $(complete_words korvel-cli '') <> $(sorted $commands $globals)"
    for command in $commands; do
        expected=$(sorted $(awk -v c="$command" '$1 == c && $2 { print $2 }' "$work/options") --help)
        got=$(complete_words korvel-cli "$command" x.mid --)
        [ "$got" = "$expected" ] || fail "(bash-completion $LOAD) $command --: $got"
    done
    while read -r command option choices; do
        [ -n "$choices" ] && [ "$command" != - ] || continue # commands, flags, global options
        got=$(complete_words korvel-cli "$command" x.mid "$option" '')
        [ "$got" = "$(sorted $choices)" ] || fail "(bash-completion $LOAD) $command $option: $got"
    done <"$work/options"
    # MIDI files and folders where a file is read; only folders for --out-dir.
    mkdir -p "$work/files/sub"
    touch "$work/files/a.mid" "$work/files/B.MIDI" "$work/files/c.kar" "$work/files/d.txt"
    got=$(cd "$work/files" && complete_words korvel-cli dump '')
    [ "$got" = "$(sorted a.mid B.MIDI c.kar sub)" ] || fail "(bash-completion $LOAD) files: $got"
    got=$(cd "$work/files" && complete_words korvel-cli export a.mid --out-dir '')
    [ "$got" = "sub " ] || fail "(bash-completion $LOAD) folders: $got"
done
exit $failed
