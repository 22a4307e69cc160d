#!/usr/bin/env bash
# tools/run --demo without a screen: the client logs in to the demo servers and gets its list, and SIGINT
# to the script ends both with exit code 0.
#   run_demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
set -m # the script under test runs as a job of its own, so it may trap SIGINT
root=$1
build=$2
deadline_s=60

work=$(mktemp -d "${TMPDIR:-/tmp}/run-demo.XXXXXX")
run=
cleanup() { # whatever of the job is left after a failure
    [ -z "$run" ] || kill -KILL -- "-$run" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    echo "--- output of tools/run --demo:"
    cat "$work/out"
    exit 1
}

export BREVANT_BUILD_DIR=$build BREVANT_DEMO_DIR=$work/demo QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
"$root/tools/run" --demo >"$work/out" 2>&1 &
run=$!

end=$((SECONDS + deadline_s))
until grep -q '^A: sent [0-9]* conversations' "$work/out"; do
    kill -0 "$run" 2>/dev/null || fail "it ended before the client had its list"
    [ "$SECONDS" -lt "$end" ] || fail "no list was sent within $deadline_s s"
    sleep 0.05
done
grep -q '"ServerJsonPortA":[1-9]' "$work/demo/storage/DesktopConfig-DesktopConfig0.json" ||
    fail "the configuration does not name server A's port"

kill -INT "$run"
rc=0
wait "$run" || rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc after SIGINT"
! grep -q 'ended with' "$work/out" || fail "the demo servers did not end cleanly"
echo "OK"
