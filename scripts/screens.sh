#!/usr/bin/env bash
# Takes the screenshots of docs/screens/ again: a guide page with its
# contents, the index and the search with a query, each at 1280 px and as a
# phone 400 px wide, of the archive sample's site (../shared/archive-sample,
# with TEXTS) built by build/quirlin-site into a scratch folder and served by
# Python's http.server on 127.0.0.1.
#   scripts/screens.sh [OUT]    OUT is docs/screens unless given
# Needs what scripts/setup.sh test installs: the build, Debian's chromium and
# the web checkers in build/web.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$here/docs/screens}
sample=$here/../shared/archive-sample
modules=$here/build/web/node_modules

for needed in "$here/build/quirlin-site" "$sample" "$modules/playwright-core"; do
    if [[ ! -e "$needed" ]]; then
        echo "screens.sh: $needed is missing (scripts/setup.sh test builds and installs what is needed)" >&2
        exit 1
    fi
done
chromium=$(command -v chromium || command -v chromium-browser || true)
[[ -n "$chromium" ]] || { echo "screens.sh: chromium is not on PATH" >&2; exit 1; }

work=$(mktemp -d /tmp/quirlin-screens-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$here/build/quirlin-site" "$sample" TO "$work/site" -j 4 TEXTS -q >/dev/null
python3 "$here/tests/web/serve.py" "$work/site" --seconds 240 -- \
    node "$here/tests/web/screens.mjs" --modules "$modules" --chromium "$chromium" --root '{root}' --out "$out" \
    guide=help/AmigaFAQ-4856/AmigaFAQ/features.html index=index.html 'search=search.html?q=kickstart'
