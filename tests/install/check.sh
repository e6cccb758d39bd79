#!/usr/bin/env bash
# make install, make uninstall and make package as a sysop or a packager runs
# them: everything lands under DESTDIR and PREFIX, the program stripped,
# uninstall takes away what install put there and nothing else (with no
# build directory left, as after make clean), the .deb holds the same files, declares
# its libraries and passes lintian, and the manual page and --help render
# cleanly and cover every GRINBOX_ setting.
set -euo pipefail
src=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# the build's own warnings setting, so the tree under test is not reconfigured
werror=$(sed -n 's/^GRINBOX_WERROR:[A-Z]*=//p' "$build/CMakeCache.txt")
run_make() {
    make -s -C "$src" BUILD="$build" WERROR="${werror:-ON}" "$@" >"$tmp/make.log" 2>&1 ||
        { cat "$tmp/make.log"; return 1; }
}
files_under() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort); }

# A prefix that does not exist on this machine: nothing may appear there.
prefix=/grinbox-install-check-$$
# $2: the install record that make install keeps (the .deb has none)
expected() {
    [ -z "${2:-}" ] || echo "$1/share/doc/grinbox/installed-files"
    printf '%s\n' "$1/bin/grinbox" "$1/share/man/man1/grinbox.1.gz" "$1/share/doc/grinbox/README.md" \
           "$1/share/doc/grinbox/copyright" "$1/share/doc/grinbox/changelog.gz" \
           "$1/share/doc/grinbox/examples/grinbox-door.sh"
    for f in "$src"/examples/*; do echo "$1/share/doc/grinbox/examples/${f##*/}"; done
    for f in grinbox.dat grinbox.hlp; do
        [ -e "$src/data/$f" ] && echo "$1/share/doc/grinbox/examples/$f"
    done
    return 0
}

# install
stage=$tmp/stage
if run_make install DESTDIR="$stage" PREFIX="$prefix"; then
    diff <(expected "${prefix#/}" record | sort) <(files_under "$stage") >"$tmp/diff" ||
        { fail "make install put other files than expected (< missing, > extra)"; cat "$tmp/diff"; }
    file "$stage$prefix/bin/grinbox" | grep -q ', stripped' || fail "make install did not strip bin/grinbox"
    for f in "$stage$prefix/bin/grinbox" "$stage$prefix"/share/doc/grinbox/examples/*.sh; do
        [ -x "$f" ] || fail "installed ${f#"$stage$prefix/"} is not executable"
    done
    # the wrapper and the BBSes' entries name the installed program by its full path
    for f in "$stage$prefix"/share/doc/grinbox/examples/*; do
        case ${f##*/} in grinbox.dat | grinbox.hlp) continue ;; esac
        grep -qF "$prefix/bin/grinbox" "$f" && ! grep -q '@GRINBOX@' "$f" ||
            fail "installed example ${f##*/} does not name $prefix/bin/grinbox"
    done
    for f in grinbox.dat grinbox.hlp; do
        [ ! -e "$src/data/$f" ] || cmp -s "$src/data/$f" "$stage$prefix/share/doc/grinbox/examples/$f" ||
            fail "installed example $f differs from data/$f"
    done
    zcat "$stage$prefix/share/man/man1/grinbox.1.gz" | cmp -s - "$src/docs/grinbox.1" ||
        fail "the installed manual page is not docs/grinbox.1 gzipped"
    # the installed program's own check, as the README has a sysop run it
    bin=$stage$prefix/bin/grinbox
    if [ -e "$src/data/grinbox.dat" ]; then
        "$bin" --check-jokes "$stage$prefix/share/doc/grinbox/examples/grinbox.dat" >"$tmp/check" ||
            { fail "the sample joke file does not pass --check-jokes"; cat "$tmp/check"; }
    fi
    printf -- '-(ANIMAL JOKES)\n=First\n' >"$tmp/lf.dat"
    code=0; "$bin" --check-jokes="$tmp/lf.dat" >"$tmp/check" || code=$?
    [ "$code" = 1 ] && grep -q 'bare line feeds' "$tmp/check" ||
        { fail "--check-jokes on an LF file: exit $code"; cat "$tmp/check"; }
    # --help and -h: the summary on stdout, exit 0, within 80 columns
    for opt in --help -h; do
        code=0; "$bin" $opt >"$tmp/help$opt" 2>"$tmp/help.err" || code=$?
        [ "$code" = 0 ] && [ -s "$tmp/help$opt" ] && [ ! -s "$tmp/help.err" ] || fail "grinbox $opt: exit $code"
    done
    cmp -s "$tmp/help--help" "$tmp/help-h" || fail "grinbox -h differs from --help"
    wide=$(awk 'length > 80' "$tmp/help--help")
    [ -z "$wide" ] || fail "grinbox --help has lines wider than 80: $wide"
else
    fail "make install DESTDIR=... failed"
fi
real=$tmp/real
if run_make install PREFIX="$real"; then
    out=$(cd / && env PATH=/usr/bin:/bin "$real/share/doc/grinbox/examples/grinbox-door.sh" --version 2>&1) &&
        [ "${out%%$'\n'*}" = "$("$real/bin/grinbox" --version | head -n 1)" ] ||
        fail "the installed grinbox-door.sh does not run the installed door: $out"
else
    fail "make install PREFIX=... failed"
fi
[ ! -e "$prefix" ] || fail "make install wrote outside DESTDIR (into $prefix)"

# uninstall: a second install elsewhere and a file of the sysop's own stay
other=$tmp/other
run_make install DESTDIR="$other" PREFIX="$prefix" || fail "make install into a second DESTDIR failed"
mkdir -p "$stage$prefix/bin" && echo mine >"$stage$prefix/bin/sysop-script"
# as after make clean: no build directory at all
if run_make uninstall BUILD="$tmp/cleaned" DESTDIR="$stage" PREFIX="$prefix"; then
    left=$(files_under "$stage")
    [ "$left" = "${prefix#/}/bin/sysop-script" ] || fail "make uninstall left other than the sysop's file: $left"
    diff <(expected "${prefix#/}" record | sort) <(files_under "$other") >"$tmp/diff" ||
        { fail "make uninstall touched the other installation"; cat "$tmp/diff"; }
    [ ! -e "$tmp/cleaned" ] || fail "make uninstall made a build directory"
    [ ! -d "$stage$prefix/share/doc/grinbox" ] || fail "make uninstall left share/doc/grinbox"
else
    fail "make uninstall failed"
fi
run_make uninstall DESTDIR="$other" PREFIX="$prefix" || fail "make uninstall of the second installation failed"
[ -z "$(files_under "$other")" ] || fail "make uninstall left files in the second installation"
! make -s -C "$src" BUILD="$build" uninstall DESTDIR="$other" PREFIX="$prefix" >/dev/null 2>&1 ||
    fail "make uninstall with nothing installed succeeded"

# The manual page: renders cleanly and names every setting the door reads.
page=$src/docs/grinbox.1
if command -v man >/dev/null; then
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" >"$tmp/man.txt" 2>"$tmp/man.err" ||
        fail "man -l failed"
    [ ! -s "$tmp/man.err" ] || { fail "man -l warns:"; cat "$tmp/man.err"; }
    for section in NAME SYNOPSIS OPTIONS ENVIRONMENT FILES 'EXIT STATUS' TROUBLESHOOTING; do
        grep -q "^$section" "$tmp/man.txt" || fail "manual page has no $section section"
    done
fi
if command -v mandoc >/dev/null; then
    mandoc -T lint -W warning "$page" >"$tmp/lint" 2>&1 || true
    [ ! -s "$tmp/lint" ] || { fail "mandoc -T lint:"; cat "$tmp/lint"; }
fi
if command -v lexgrog >/dev/null; then
    lexgrog "$page" | grep -q '"grinbox - ' || fail "lexgrog finds no NAME line"
fi
for setting in $(grep -rhoE '"GRINBOX_[A-Z_]+"' "$src/platform" "$src/startup" "$src/io" "$src/jokes" 2>/dev/null |
                 tr -d '"' | sort -u); do
    grep -q "$setting" "$page" || fail "manual page does not document $setting"
    grep -q "$setting" "$src/README.md" || fail "README does not document $setting"
    [ ! -s "$tmp/help--help" ] || grep -q "$setting" "$tmp/help--help" || fail "grinbox --help does not name $setting"
done

# package: a .deb with the same files under /usr, its libraries declared, and
# no lintian error (make package runs lintian and fails on one).
rm -f "$build"/grinbox_*.deb
# lintian leaves its cache files in TMPDIR: the check's own, which goes
if run_make package TMPDIR="$tmp"; then
    deb=$(ls "$build"/grinbox_*.deb 2>/dev/null | head -n 1)
    if [ -z "$deb" ]; then
        fail "make package made no .deb in $build"
    else
        dpkg-deb -c "$deb" >"$tmp/contents" || fail "dpkg-deb -c cannot list $deb"
        grep -q '\./usr/bin/grinbox$' "$tmp/contents" || fail ".deb does not list usr/bin/grinbox"
        dpkg-deb -x "$deb" "$tmp/deb"
        diff <(expected usr | sort) <(files_under "$tmp/deb") >"$tmp/diff" ||
            { fail ".deb holds other files than make install (< missing, > extra)"; cat "$tmp/diff"; }
        grep -qx 'exec "/usr/bin/grinbox" "$@"' "$tmp/deb/usr/share/doc/grinbox/examples/grinbox-door.sh" ||
            fail "the .deb's grinbox-door.sh does not run /usr/bin/grinbox"
        depends=$(dpkg-deb -f "$deb" Depends)
        names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
        for lib in libc6 libstdc++6 libncursesw6 libtelnet2; do
            grep -qxF "$lib" <<<"$names" || fail ".deb does not depend on $lib (Depends: $depends)"
        done
    fi
else
    fail "make package failed"
fi

if [ "$failures" -ne 0 ]; then
    echo "install check: $failures failed"
    exit 1
fi
echo "install check: install, uninstall, package and manual page all good"
