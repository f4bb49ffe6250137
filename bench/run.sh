#!/bin/sh
# Builds the Release build in build-bench/, makes the input guides once (again
# only when the generator changes), checks that the shell command links no GUI
# library, and runs the benchmark. Options go to quirlin_bench, for example
#   bench/run.sh --reps 9 --inputs /data/bench-inputs
set -eu
cd "$(dirname "$0")/.."
build=build-bench
inputs=$build/inputs
previous=
for arg in "$@"; do
    [ "$previous" = --inputs ] && inputs=$arg
    previous=$arg
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quirlin quirlin_bench

stamp=$(cksum < bench/make_inputs.py)
if [ ! -f "$inputs/.made-by" ] || [ "$(cat "$inputs/.made-by")" != "$stamp" ]; then
    python3 bench/make_inputs.py "$inputs"
    echo "$stamp" > "$inputs/.made-by"
fi

if readelf -d "$build/quirlin" | grep NEEDED | grep -qi -e qt -e libgl -e libx11 -e xcb; then
    echo "quirlin links a GUI library:" >&2
    readelf -d "$build/quirlin" | grep NEEDED >&2
    exit 1
fi
echo "quirlin needs: $(readelf -d "$build/quirlin" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' | tr '\n' ' ')"

exec "$build/quirlin_bench" --quirlin "$build/quirlin" --inputs "$inputs" --checksums bench/checksums.txt "$@"
