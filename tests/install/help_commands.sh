#!/usr/bin/env bash
# Every command line that grinbox.hlp shows the sysop, run as written under
# /bin/sh in a door directory made of the samples, with grinbox and its
# manual page found as installed ones are: each exits 0 and does what the
# help file says it does.
set -euo pipefail
src=$(cd "$1" && pwd) grinbox=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"  # man may read the page as its own user
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$tmp/bin" "$tmp/man/man1" "$tmp/door"
ln -s "$grinbox" "$tmp/bin/grinbox"
cp "$src/docs/grinbox.1" "$tmp/man/man1/"
cp "$src/data/grinbox.dat" "$src/data/grinbox.hlp" "$tmp/door/"
door=$tmp/door
printf ' 12            345 \r\n' >"$door/grinbox.ptr"
# FILE... in the help: one fortune file
printf 'Why did the test cross the road?\nTo run as written.\n%%\nA second fortune.\n%%\n' >"$tmp/riddles"

# A command: "grinbox --..." or "man ...", up to a comma, two blanks or the line's end.
mapfile -t commands < <(tr -d '\r' <"$src/data/grinbox.hlp" | grep -oE '(grinbox --|man )[^ ,]+( [^ ,]+)*')
[ "${#commands[@]}" -ge 4 ] || fail "found only ${#commands[@]} command lines in grinbox.hlp: ${commands[*]}"

# run COMMAND: its exit code in $code, its output in $tmp/out and $tmp/err
run() {
    code=0
    (cd "$door" && PATH="$tmp/bin:$PATH" MANPATH="$tmp/man" MANPAGER=cat PAGER=cat MANWIDTH=80 \
        sh -c "$1" </dev/null >"$tmp/out" 2>"$tmp/err") || code=$?
}

for written in "${commands[@]}"; do
    # a mistyped file name must leave the live files as they were
    if [[ $written == *FILE...* ]]; then
        cp -p "$door/grinbox.dat" "$tmp/before.dat"
        run "${written//FILE.../$tmp/no-such-file}"
        [ "$code" != 0 ] || fail "\"$written\" with a missing file exits 0"
        cmp -s "$door/grinbox.dat" "$tmp/before.dat" || fail "\"$written\" with a missing file changed grinbox.dat"
        cp -p "$tmp/before.dat" "$door/grinbox.dat"
    fi
    command=${written//FILE.../$tmp/riddles}
    left=$(grep -oE "[A-Z]{3,}[.]*" <<<"${written//FILE.../}" || true)
    if [ -n "$left" ]; then
        fail "\"$written\": the test has nothing to put for $left"
        continue
    fi
    run "$command"
    if [ "$code" != 0 ]; then
        fail "\"$written\" (run as: $command) exits $code: $(head -c 300 "$tmp/err")"
        continue
    fi
    case $command in
    "grinbox --check-jokes "*) grep -q 'jokes' "$tmp/out" || fail "\"$written\" reported nothing" ;;
    "grinbox --import-fortunes "*)
        grep -q 'RIDDLES JOKES' "$door/grinbox.dat" && grep -q 'To run as written' "$door/grinbox.dat" ||
            fail "\"$written\" did not fill grinbox.dat with the fortunes"
        "$grinbox" --check-jokes "$door/grinbox.dat" >/dev/null || fail "\"$written\" wrote a joke file that fails --check-jokes" ;;
    "grinbox --reset-counts"*)
        [ "$(tr -s ' \r\n' ' ' <"$door/grinbox.ptr")" = " 0 0 " ] ||
            fail "\"$written\" left grinbox.ptr as $(cat -A "$door/grinbox.ptr")" ;;
    "grinbox --help"*) grep -q '^Usage: grinbox' "$tmp/out" || fail "\"$written\" printed no usage" ;;
    "man grinbox"*) grep -q 'joke reader door' "$tmp/out" || fail "\"$written\" showed no manual page" ;;
    *) fail "\"$written\": a command the test does not know what to expect of" ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "help commands: $failures failed"
    exit 1
fi
echo "help commands: all ${#commands[@]} command lines of grinbox.hlp run as written"
