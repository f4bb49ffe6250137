#!/usr/bin/env bash
# Builds the two Debian packages once with dpkg-buildpackage, from a copy of
# the project's files, then:
#   - lintian on both: no error and no warning (the informational tags left
#     are listed);
#   - the programs hold no path of the build folder and carry the hardening
#     of dpkg-buildflags (bindnow, PIE, fortified functions);
#   - dpkg installs both into a folder laid out as a root of its own, the
#     installed commands convert the installed manual, dpkg refuses to remove
#     quirlin while quirlin-gui needs it, and purging both leaves nothing.
# Skips, saying why, unless run as root with dpkg-buildpackage, debhelper and
# lintian at hand (scripts/debian-packages.txt names them).
#   scripts/debian-package-test.sh [--keep]   --keep leaves the scratch folder
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
keep=${1:-}

skip() {
    echo "Debian package test skipped: $*"
    exit 0
}
((EUID == 0)) || skip "it installs with dpkg, which needs root"
for tool in dpkg dpkg-deb dpkg-buildpackage dh lintian readelf; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

scratch=$(mktemp -d /tmp/quirlin-debian-XXXXXX)
[[ "$keep" == --keep ]] || trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The project's files, committed or not, as a clone would hold them; no build tree.
src="$scratch/quirlin-src"
mkdir "$src"
(cd "$here" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -c --no-recursion) | tar -x -C "$src"

version=$(sed -n 's/^#define QUIRLIN_VERSION "\(.*\)"$/\1/p' "$here/engine/version.h")
changelog=$(cd "$src" && dpkg-parsechangelog -S Version)
[[ "$changelog" == "$version" ]] || fail "debian/changelog is at $changelog, engine/version.h at $version"

echo "Building the Debian packages in $src"
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc >"$scratch/build.log" 2>&1); then
    tail -40 "$scratch/build.log" >&2
    echo "FAILED: dpkg-buildpackage (the whole log is $scratch/build.log)" >&2
    trap - EXIT
    exit 1
fi
arch=$(dpkg --print-architecture)
commands="$scratch/quirlin_${version}_$arch.deb"
window="$scratch/quirlin-gui_${version}_$arch.deb"
for deb in "$commands" "$window"; do
    [[ -f "$deb" ]] || { fail "$deb was not made"; exit 1; }
done

# --- lintian ------------------------------------------------------------------
# (As root lintian says it would rather not be; that line is no tag.)
lintian --display-info --pedantic "$commands" "$window" >"$scratch/lintian.log" 2>&1 || fail "lintian failed: $(cat "$scratch/lintian.log")"
if grep -E '^[EW]: ' "$scratch/lintian.log" >&2; then
    fail "lintian reports errors or warnings"
fi
echo "lintian: no error and no warning; the informational tags left:"
grep -E '^[IPX]: ' "$scratch/lintian.log" | sed 's/^/  /' || echo "  none"

# --- what the packages hold -------------------------------------------------------
unpacked="$scratch/unpacked"
for deb in "$commands" "$window"; do
    dpkg-deb -x "$deb" "$unpacked"
done
listing() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | sort; }
expected_commands="usr/bin/quirlin
usr/bin/quirlin-site
usr/share/doc/quirlin/README.md.gz
usr/share/doc/quirlin/changelog.gz
usr/share/doc/quirlin/copyright
usr/share/man/man1/quirlin-site.1.gz
usr/share/man/man1/quirlin.1.gz
usr/share/quirlin/quirlin.guide"
[[ "$(listing "$commands")" == "$expected_commands" ]] ||
    fail "quirlin holds: $(listing "$commands" | tr '\n' ' ')"
expected_window="usr/bin/quirlin-gui
usr/share/applications/quirlin-gui.desktop
usr/share/applications/quirlin-viewer.desktop
usr/share/doc/quirlin-gui/changelog.gz
usr/share/doc/quirlin-gui/copyright
$(for size in 128 16 24 256 32 48 64; do echo "usr/share/icons/hicolor/${size}x$size/apps/quirlin-gui.png"; done)
usr/share/icons/hicolor/scalable/apps/quirlin-gui.svg
usr/share/man/man1/quirlin-gui.1.gz
usr/share/mime/packages/quirlin.xml"
[[ "$(listing "$window")" == "$(sort <<<"$expected_window")" ]] ||
    fail "quirlin-gui holds: $(listing "$window" | tr '\n' ' ')"
depends=$(dpkg-deb -f "$window" Depends)
[[ ", $depends," == *", quirlin (= $version),"* ]] || fail "quirlin-gui does not depend on quirlin (= $version): $depends"
[[ "$(dpkg-deb -f "$commands" Depends)" != *libqt6* ]] || fail "quirlin depends on Qt: $(dpkg-deb -f "$commands" Depends)"
[[ "$(dpkg-deb -f "$commands" Description)" == *quirlin-site* ]] || fail "quirlin's description does not name quirlin-site"

# No path of the build folder in any file: a program holds none of the tree it was built in.
if grep -rlaF "$src" "$unpacked" >&2; then
    fail "these files hold the build folder $src"
fi
for program in quirlin quirlin-site quirlin-gui; do
    elf="$unpacked/usr/bin/$program"
    dynamic=$(readelf -d "$elf")
    symbols=$(readelf --dyn-syms -W "$elf")
    segments=$(readelf -lW "$elf")
    grep -qE 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$program is not linked with -z now (bindnow)"
    grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$program is not a position-independent executable"
    grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "$program calls no fortified function"
    grep -q GNU_RELRO <<<"$segments" || fail "$program has no read-only relocations"
done

# --- install, use and remove with dpkg ----------------------------------------------
root="$scratch/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status"
dpkg_in_root() { dpkg --root="$root" --force-script-chrootless --force-depends "$@"; }
before=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort)
dpkg_in_root --install "$commands" "$window" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg --install"; }
for package in quirlin quirlin-gui; do
    [[ "$(dpkg-query --admindir="$admin" -W -f='${Status}' "$package")" == "install ok installed" ]] ||
        fail "$package is not installed"
done
out="$scratch/use"
mkdir "$out" "$out/pages" "$out/cache"
"$root/usr/bin/quirlin" "$root/usr/share/quirlin/quirlin.guide" TO "$out/pages" >"$out/quirlin.log" 2>&1 ||
    fail "the installed quirlin does not convert the installed manual: $(cat "$out/quirlin.log")"
grep -q '<title>Quirlin: the user manual</title>' "$out/pages/main.html" 2>/dev/null || fail "no manual page was written"
"$root/usr/bin/quirlin-site" "$root/usr/share/quirlin" TO "$out/site" >"$out/site.log" 2>&1 ||
    fail "the installed quirlin-site does not make a site of the manual: $(cat "$out/site.log")"
[[ -f "$out/site/quirlin.guide/main.html" ]] || fail "the site has no page of the manual"
"$root/usr/bin/quirlin-gui" --version >"$out/gui.log" 2>&1 || fail "quirlin-gui --version: $(cat "$out/gui.log")"
# The viewer converts a guide into the cache and hands the page to a browser:
# a stand-in one that writes down what it was given.
mkdir "$out/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >"%s"\n' "$out/opened" >"$out/bin/xdg-open"
chmod +x "$out/bin/xdg-open"
PATH="$out/bin:$PATH" XDG_CACHE_HOME="$out/cache" QT_QPA_PLATFORM=offscreen \
    "$root/usr/bin/quirlin-gui" --view "$root/usr/share/quirlin/quirlin.guide" >"$out/view.log" 2>&1 ||
    fail "quirlin-gui --view: $(cat "$out/view.log")"
opened=$(cat "$out/opened" 2>/dev/null || true)
[[ "$opened" == "file://$out"/cache/quirlin/*-quirlin.guide/main.html && -f "${opened#file://}" ]] ||
    fail "the viewer opened '$opened'"
for page in quirlin quirlin-site quirlin-gui; do
    man -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 | head -3 | grep -qi "$page" || fail "man cannot read $page.1.gz"
done

# quirlin-gui needs quirlin: dpkg will not take quirlin away from under it.
if dpkg --root="$root" --force-script-chrootless --remove quirlin >"$scratch/dpkg.log" 2>&1; then
    fail "dpkg removed quirlin while quirlin-gui depends on it"
fi
dpkg --root="$root" --force-script-chrootless --purge quirlin-gui quirlin >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "dpkg --purge"; }
after=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort)
[[ "$after" == "$before" ]] || fail "purged, these are left: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
left=$(ls "$admin/info" | grep -vx format || true)   # dpkg's own record of its database's format
[[ -z "$left" ]] || fail "dpkg's records are left: $left"
[[ -z "$(dpkg-query --admindir="$admin" -W 2>/dev/null)" ]] || fail "dpkg still knows: $(dpkg-query --admindir="$admin" -W)"

if ((failures)); then
    echo "Debian package test: $failures failed" >&2
    trap - EXIT
    echo "The scratch folder is kept: $scratch" >&2
    exit 1
fi
echo "Debian package test: quirlin and quirlin-gui $version built, checked, installed, used and purged"
