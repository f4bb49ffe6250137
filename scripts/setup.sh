#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds Quirlin.
#   scripts/setup.sh example   build, then convert the bundled example guide
#   scripts/setup.sh test      build, install the web's checkers into
#                              build/web, then run every test, again under the
#                              sanitizers (the parallel runs' test under
#                              ThreadSanitizer), each fuzz target briefly;
#                              as root, its wait for the package manager's
#                              lock, and build, check, install and remove the
#                              Debian packages
# Sourced, it only defines its functions (scripts/setup-lock-test.sh uses apt_get).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# apt-get as root, through sudo for another user. While another process holds
# the package manager's lock (an unattended upgrade, a second apt or dpkg),
# apt-get fails at once with status 100 before it has done anything, so it is
# run again every two seconds, with a message, until it gets the lock; any
# other failure is apt-get's own.
apt_get() {
    local sudo=() errors status waited=0
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    errors=$(mktemp)
    while :; do
        status=0
        "${sudo[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$errors" || status=$?
        if ((status == 100)) && grep -qE '^E: (Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock)' "$errors"; then
            if ((waited == 0)); then
                echo "Waiting for the package manager: $(grep -m1 -E '^E: ' "$errors" | cut -c4-)" >&2
            elif ((waited % 60 == 0)); then
                echo "Still waiting for the package manager after $waited s" >&2
            fi
            sleep 2
            waited=$((waited + 2))
            continue
        fi
        cat "$errors" >&2
        rm -f "$errors"
        return "$status"
    done
}

install_missing() {
    local missing=()
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < scripts/debian-packages.txt
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        apt_get update -qq
        apt_get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# The web's own checkers that the site's tests run (tests/site_web_check_test.cpp):
# Java for the Nu checker, and from the npm registry Lighthouse, axe-core,
# playwright-core (which drives Debian's chromium, never a browser of its own)
# and vnu-jar at the versions of tests/web/package-lock.json, into build/web:
# nothing global, nothing in the source tree, no package's install script run.
# Installed again only when the lock file changes. Without Node.js 20, npm or
# the registry nothing is installed, and those tests skip and say why.
install_web_checkers() {
    if ! command -v java >/dev/null; then
        echo "Installing: default-jre-headless"
        apt_get update -qq && apt_get install -y -qq --no-install-recommends default-jre-headless ||
            echo "Java could not be installed: the Nu checker's tests will skip" >&2
    fi
    local web=build/web
    if cmp -s tests/web/package-lock.json "$web/installed-lock.json" && [[ -d $web/node_modules ]]; then
        return 0
    fi
    if ! command -v npm >/dev/null || ! node -e 'process.exit(parseInt(process.versions.node) >= 20 ? 0 : 1)'; then
        echo "No npm or no Node.js 20: the web checkers are not installed and their tests will skip" >&2
        return 0
    fi
    echo "Installing the web checkers into $web (npm ci)"
    mkdir -p "$web"
    rm -f "$web/installed-lock.json"
    cp tests/web/package.json tests/web/package-lock.json "$web/"
    if (cd "$web" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null); then
        cp tests/web/package-lock.json "$web/installed-lock.json"
    else
        echo "npm ci failed: the web checkers are not installed and their tests will skip" >&2
        rm -rf "$web/node_modules"
    fi
}

build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build
}

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, -O1), in a tree that also holds the libFuzzer targets.
build_sanitized() {
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQUIRLIN_SANITIZE=ON -DQUIRLIN_FUZZ=ON >/dev/null
    cmake --build build-sanitize
}

# The tests of conversions that run at the same time, under ThreadSanitizer.
test_threads() {
    cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQUIRLIN_THREAD_SANITIZE=ON -DQUIRLIN_GUI=OFF >/dev/null
    cmake --build build-tsan --target parallel_runs_test site_run_test site_hostile_test site_threads_test
    TSAN_OPTIONS=halt_on_error=1 build-tsan/parallel_runs_test
    TSAN_OPTIONS=halt_on_error=1 build-tsan/site_threads_test
    TSAN_OPTIONS=halt_on_error=1 build-tsan/site_run_test
    TSAN_OPTIONS=halt_on_error=1 build-tsan/site_hostile_test
}

main() {
    cd "$here"
    local what=${1:-example}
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
        install_web_checkers
        ctest --test-dir build --output-on-failure -j "$(nproc)"
        build_sanitized
        ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions="$here/scripts/lsan-suppressions.txt" \
            ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
        test_threads
        fuzz/run.sh all 15
        scripts/setup-lock-test.sh
        scripts/debian-package-test.sh
        ;;
    *)
        echo "usage: scripts/setup.sh example|test" >&2
        exit 2
        ;;
    esac
}

[[ "${BASH_SOURCE[0]}" != "$0" ]] || main "$@"
