#!/usr/bin/env bash
# Runs the fuzz targets for a while.
#   fuzz/run.sh TARGET SECONDS   one of: conversion text_line read_args icon site_state
#                                link_resolution site_settings
#   fuzz/run.sh all SECONDS      each target in turn, SECONDS each
# The targets come from the sanitizer tree (QUIRLIN_FUZZ_BUILD, default
# build-sanitize), which scripts/setup.sh test builds. A crash, a leak, a hang of
# more than a few seconds on one input or a sanitizer report fails the run; the
# failing input is left in <tree>/fuzz-artifacts/TARGET/ and belongs, once
# mended, into fuzz/regressions/TARGET/, whose inputs the tests replay.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
tree=${QUIRLIN_FUZZ_BUILD:-build-sanitize}
shared="$here/../shared"
targets=(conversion text_line read_args icon site_state link_resolution site_settings)

usage() {
    echo "usage: fuzz/run.sh conversion|text_line|read_args|icon|site_state|link_resolution|site_settings|all SECONDS" >&2
    exit 2
}

(($# == 2)) || usage
[[ "$2" =~ ^[0-9]+$ ]] || usage

# The seeds of each target: folders that are read, never written.
seeds() {
    case "$1" in
    conversion | text_line) echo "$shared/corpus/guides" ;;
    icon) echo "$shared/icons" ;;
    read_args) ;;
    site_state | link_resolution | site_settings) echo "$here/fuzz/seeds/$1" ;;
    esac
}

max_len() {
    case "$1" in
    conversion) echo 65536 ;;
    text_line) echo 8192 ;;
    read_args) echo 2048 ;;
    icon) echo 65536 ;;
    site_state) echo 16384 ;;
    link_resolution) echo 512 ;;
    site_settings) echo 4096 ;;
    esac
}

run_one() {
    local target=$1 seconds=$2
    local binary="$tree/${target}_fuzzer"
    if [[ ! -x "$binary" ]]; then
        echo "fuzz: $binary is missing (configure $tree with -DQUIRLIN_FUZZ=ON)" >&2
        return 1
    fi
    local corpus="$tree/fuzz-corpus/$target" artifacts="$tree/fuzz-artifacts/$target/"
    local log="$tree/fuzz-logs/$target.log"
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    local dirs=("$corpus")
    [[ -d "fuzz/regressions/$target" ]] && dirs+=("fuzz/regressions/$target")
    local seed
    seed=$(seeds "$target")
    [[ -n "$seed" && -d "$seed" ]] && dirs+=("$seed")
    local dict=()
    if [[ -f "$tree/$target.dict" ]]; then      # made in the tree from the option table
        dict=("-dict=$tree/$target.dict")
    elif [[ -f "fuzz/$target.dict" ]]; then
        dict=("-dict=fuzz/$target.dict")
    fi

    local status=0
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        "$binary" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -max_len="$(max_len "$target")" -artifact_prefix="$artifacts" \
        -print_final_stats=1 "${dict[@]}" "${dirs[@]}" >"$log" 2>&1 || status=$?
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if ((status != 0)); then
        echo "fuzz: $target FAILED (status $status); the end of $log:" >&2
        tail -n 40 "$log" >&2
        echo "fuzz: the failing input is in $artifacts" >&2
        return 1
    fi
    echo "fuzz: $target ran ${runs:-?} inputs in ${seconds}s, no finding"
}

case "$1" in
all)
    failed=0
    for target in "${targets[@]}"; do
        run_one "$target" "$2" || failed=1
    done
    exit $failed
    ;;
conversion | text_line | read_args | icon | site_state | link_resolution | site_settings)
    run_one "$1" "$2"
    ;;
*)
    usage
    ;;
esac
