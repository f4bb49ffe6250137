#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds Quirlin.
#   scripts/setup.sh example   build, then convert the bundled example guide
#   scripts/setup.sh test      build, then run every test, again under the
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
