#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds Quirlin.
#   scripts/setup.sh example   build, then convert the bundled example guide
#   scripts/setup.sh test      build, then run every test
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
what=${1:-example}

install_missing() {
    local missing=()
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < scripts/debian-packages.txt
    if ((${#missing[@]})); then
        local sudo=()
        [[ $(id -u) -ne 0 ]] && sudo=(sudo)
        echo "Installing: ${missing[*]}"
        "${sudo[@]}" apt-get update -qq
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build
}

install_missing
build

case "$what" in
example)
    rm -rf build/example-pages
    mkdir -p build/example-pages
    build/quirlin examples/quirlin.guide TO build/example-pages IMAGES
    echo "The pages are in $here/build/example-pages (open main.html)."
    ;;
test)
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    ;;
*)
    echo "usage: scripts/setup.sh example|test" >&2
    exit 2
    ;;
esac
