#!/usr/bin/env bash
# simulate --pty ends on SIGTERM and on SIGINT while nobody reads the
# pseudo-terminal and its writes wait for room, as it does when they do not.
set -euo pipefail
cli=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "FAIL: $*"; cat sim.err; exit 1; }

written() { awk '/^wchar:/ { print $2 }' "/proc/$1/io"; }   # bytes the process has written so far
running() { [ -r "/proc/$1/stat" ] && [ "$(awk '{ print $3 }' "/proc/$1/stat")" != Z ]; }

for signal in TERM INT; do
    "$cli" simulate --pty --rate 100000 > pty.txt 2> sim.err &
    sim=$!
    # Once the pseudo-terminal is full the count of bytes written stops growing.
    before=-1
    blocked=no
    for _ in $(seq 100); do
        sleep 0.2
        now=$(written $sim)
        if [ "$now" = "$before" ] && [ "$now" -gt 1000 ]; then blocked=yes; break; fi
        before=$now
    done
    [ $blocked = yes ] || fail "the writes never waited"
    kill -$signal $sim
    for _ in $(seq 100); do running $sim || break; sleep 0.1; done
    if running $sim; then
        kill -KILL $sim
        fail "still running 10 s after SIG$signal"
    fi
    status=0
    wait $sim || status=$?
    [ $status -eq 0 ] || fail "exit status $status after SIG$signal"
    grep -q "^ravo-cli: sent [0-9]* frames$" sim.err || fail "no count of the frames sent after SIG$signal"
done
echo OK
