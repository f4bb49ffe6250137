#!/usr/bin/env bash
# scripts/setup.sh waits while another process holds the package manager's
# lock, and fails at once for any other reason. A helper holds the lock as apt
# and dpkg take it (an fcntl lock, which flock(1) would not be), for two
# seconds each time; apt-get install of a package that is installed already
# (--no-upgrade) then has nothing to do once it gets the lock.
# Skips, saying why, unless run as root (the locks are root's) with python3.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

skip() {
    echo "Package manager lock test skipped: $*"
    exit 0
}
((EUID == 0)) || skip "only root may take the package manager's lock"
command -v python3 >/dev/null || skip "python3 is not installed"
command -v apt-get >/dev/null || skip "apt-get is not installed"
installed=$(dpkg-query -W -f='${Package}\n' dpkg)
[[ "$installed" == dpkg ]] || skip "dpkg is not installed"

scratch=$(mktemp -d /tmp/quirlin-lock-XXXXXX)
holder=
trap '[[ -z "$holder" ]] || kill "$holder" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Holds LOCK for two seconds; "held" is written once it has it, "released"
# just before it lets go.
hold() {
    rm -f "$scratch/held" "$scratch/released"
    python3 - "$1" "$scratch" <<'EOF' &
import fcntl, os, sys, time
lock = open(sys.argv[1], "a")
fcntl.lockf(lock, fcntl.LOCK_EX)
open(os.path.join(sys.argv[2], "held"), "w").close()
time.sleep(2)
open(os.path.join(sys.argv[2], "released"), "w").close()
lock.close()
EOF
    holder=$!
    while [[ ! -e "$scratch/held" ]]; do
        kill -0 "$holder" 2>/dev/null || { fail "the helper could not take $1"; return 1; }
        sleep 0.1
    done
}

# The front end's lock (apt's, taken first) and dpkg's own.
for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock; do
    hold "$lock" || continue
    status=0
    (source "$here/scripts/setup.sh" && apt_get install -y -qq --no-upgrade dpkg) >"$scratch/out" 2>&1 || status=$?
    [[ -e "$scratch/released" ]] || fail "with $lock held, apt_get returned before the lock was let go"
    ((status == 0)) || fail "with $lock held, apt_get ended with $status: $(cat "$scratch/out")"
    grep -q "^Waiting for the package manager: Could not get lock $lock\. It is held by process $holder" "$scratch/out" ||
        fail "with $lock held, no message said why it waited: $(cat "$scratch/out")"
    wait "$holder" || true
    holder=
done

# Any other failure is not waited on: apt-get's own message and status.
status=0
(source "$here/scripts/setup.sh" && apt_get install -y -qq quirlin-no-such-package) >"$scratch/out" 2>&1 || status=$?
((status == 100)) || fail "a package that does not exist gave status $status"
grep -q "Unable to locate package quirlin-no-such-package" "$scratch/out" || fail "apt-get's message is lost: $(cat "$scratch/out")"
! grep -q Waiting "$scratch/out" || fail "it waited for a failure that is no lock: $(cat "$scratch/out")"

if ((failures)); then
    echo "Package manager lock test: $failures failed" >&2
    exit 1
fi
echo "Package manager lock test: setup.sh waited for both locks and failed at once otherwise"
