#!/usr/bin/env bash
# The web's own checkers on every page of a site, as the tests run them on a
# spread of it (tests/site_web_check_test.cpp), with the time each takes:
# axe-core and the width at 400 px on every page, Lighthouse (desktop) and the
# Nu checker on the index, a guide page, a text page and the search with a
# query, and sitecheck.py. By default the site is the archive sample's
# (../shared/archive-sample, with TEXTS), built by build/quirlin-site into a
# scratch folder; each checker's figures go to OUT as JSON too. The copies of
# the sources' own web pages (byte for byte the file at their path under the
# sources: the sample's, or --sources for a site given) are left out of
# axe-core and the width.
#   bench/web_checks.sh [--site DIR [--sources DIR]] [--contexts N] [--out DIR]
# Exit status 0 when every check passed, 1 when one failed, 2 when one could
# not run. Needs what scripts/setup.sh test installs (the web checkers in
# build/web, Debian's chromium, Java).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
site= sources= contexts=8 out=$here/build/web-checks
while (($#)); do
    case "$1" in
    --site) site=$2; shift 2 ;;
    --sources) sources=$2; shift 2 ;;
    --contexts) contexts=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: bench/web_checks.sh [--site DIR [--sources DIR]] [--contexts N] [--out DIR]" >&2; exit 2 ;;
    esac
done
modules=$here/build/web/node_modules
chromium=$(command -v chromium || command -v chromium-browser || true)
java=$(command -v java || true)
if [[ ! -d $modules/lighthouse || -z $chromium || -z $java ]]; then
    echo "web_checks.sh: the web checkers, chromium or java are missing (scripts/setup.sh test installs them)" >&2
    exit 2
fi

work=$(mktemp -d /tmp/quirlin-web-checks-XXXXXX)
trap 'rm -rf "$work"' EXIT
if [[ -z $site ]]; then
    site=$work/site sources=$here/../shared/archive-sample
    "$here/build/quirlin-site" "$sources" TO "$site" -j 4 TEXTS -q || exit 2
fi
mkdir -p "$out"
pages=(index.html help/AmigaFAQ-4856/AmigaFAQ/main.html help/AmigaFAQ-4856/AmigaFAQ-4856.readme.html
    'search.html?q=amiga')
status=0
check() {
    local name=$1 started=$SECONDS result=0
    shift
    echo "== $name"
    "$@" || result=$?
    echo "== $name: status $result, $((SECONDS - started)) s"
    if ((result == 2 || result > 5)); then
        status=2
    elif ((result != 0 && status == 0)); then
        status=1
    fi
}
serve() {
    python3 "$here/tests/web/serve.py" "$site" --seconds 3600 -- node "$here/tests/web/$1" --modules "$modules" \
        --chromium "$chromium" --work "$work" --root '{root}' "${@:2}"
}
check "axe-core and the width at 400 px, every page" serve pages.mjs --site "$site" ${sources:+--sources "$sources"} \
    --contexts "$contexts" --json "$out/pages.json" "${pages[@]}"
check "Lighthouse, four pages" serve lighthouse.mjs --json "$out/lighthouse.json" "${pages[@]}"
check "the Nu checker, four pages" serve nu.mjs --java "$java" --site "$site" "${pages[@]}"
if [[ -f $here/../shared/tools/sitecheck.py ]]; then
    check "sitecheck.py" python3 "$here/../shared/tools/sitecheck.py" "$site" --json "$out/sitecheck.json"
fi
exit "$status"
