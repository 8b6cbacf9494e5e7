#!/usr/bin/env bash
# ravo-cli decode while the day's log file cannot be written: another program
# holds it locked, or the disk is full (the file is a link to /dev/full). The
# readings wait and go in, in order, once the file is released; the episode is
# told once when it starts (a full disk with the system's words) and once when it
# ends. Held until the end, what waits is told with its count and the times of
# its first and last reading.
set -uo pipefail
cli=$(realpath "$1")
work=$2
case_dir=$(realpath "$(dirname "$0")/../data/golden/humidity-uhf")
rm -rf "$work"
mkdir -p "$work"
cd "$work"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
count() { grep -c -- "$1" "$2"; }

# The rows the capture gives, without the header (the locked file exists, empty).
tail -n +2 "$case_dir/logs/ravo07122026.csv" > rows.csv
rows=$(wc -l < rows.csv)
first=$(head -n 1 rows.csv | cut -c1-8)
last=$(tail -n 1 rows.csv | cut -c1-8)

# How the file is held and let go. A locked file exists, empty, and gets no
# header; a full disk's link is removed, so the file is made with its header.
hold() { # how file
    case $1 in
        locked)
            : > "$2"
            exec 9>> "$2"
            flock 9
            ;;
        full) ln -s /dev/full "$2" ;;
    esac
}
release() { # how file
    case $1 in
        locked)
            flock -u 9
            exec 9>&-
            ;;
        full) rm "$2" ;;
    esac
}

for how in locked full; do
    log=$how-1/ravo07122026.csv
    case $how in
        locked)
            want_file=rows.csv
            start="Error: Log file inaccessible! Close file to resume logging."
            why=
            ;;
        full)
            want_file=$case_dir/logs/ravo07122026.csv
            start="log file $log cannot be written: No space left on device; its rows wait until there is room"
            why=": No space left on device"
            ;;
    esac

    # Released after the first readings.
    mkdir $how-1
    hold $how "$log"
    mkfifo $how-in
    "$cli" decode --band uhf --log-dir $how-1 < $how-in > $how-out1.txt 2> $how-err1.txt 9>&- &
    pid=$!
    exec 8> $how-in
    head -n 7 "$case_dir/capture.txt" >&8
    for _ in $(seq 200); do
        grep -qF -- "$start" $how-err1.txt && break
        sleep 0.05
    done
    release $how "$log"
    tail -n +8 "$case_dir/capture.txt" >&8
    exec 8>&-
    wait $pid || fail "$how: decode exited with $?"
    cmp -s "$log" "$want_file" || fail "$how: rows lost or out of order: $(cat "$log")"
    [ "$(count "Error: Log file inaccessible! Close file to resume logging." $how-err1.txt)" = 1 ] ||
        fail "$how: the start not told once: $(cat $how-err1.txt)"
    [ "$(grep -cF -- "$start" $how-err1.txt)" = 1 ] || fail "$how: '$start' not told once: $(cat $how-err1.txt)"
    [ "$(count "log file $log writable again: [1-9][0-9]* waiting readings written" $how-err1.txt)" = 1 ] ||
        fail "$how: the release not told once: $(cat $how-err1.txt)"

    # Held until the end.
    log=$how-2/ravo07122026.csv
    mkdir $how-2
    hold $how "$log"
    "$cli" decode --band uhf --log-dir $how-2 "$case_dir/capture.txt" > $how-out2.txt 2> $how-err2.txt 9>&- ||
        fail "$how: decode exited with $?"
    [ $how = locked ] && release $how "$log"
    [ -s "$log" ] && fail "$how: written although held"
    want="log file $log still inaccessible: $rows readings not logged, decoded from 2026-12-07 $first to 2026-12-07 $last$why"
    [ "$(grep -cxF -- "ravo-cli: $want" $how-err2.txt)" = 1 ] || fail "$how: want '$want', got: $(cat $how-err2.txt)"
    [ "$(count "Error: Log file inaccessible" $how-err2.txt)" = 1 ] ||
        fail "$how: the start not told once: $(cat $how-err2.txt)"
done

[ $failures -eq 0 ] && echo "locked log: all checks passed"
exit $((failures > 0))
