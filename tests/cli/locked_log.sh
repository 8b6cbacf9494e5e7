#!/usr/bin/env bash
# ravo-cli decode while the day's log file, or its error file, cannot be
# written: another program holds it locked, or the disk is full (the file is a
# link to /dev/full). The rows wait and go in, in order, once the file is
# released; the episode is told once when it starts (a full disk with the
# system's words) and once when it ends. Held until the end, what waits is told
# with its count and the times of its first and last item.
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

# The bad frame's line, the last item of the capture, for the error file.
bad_time=$(tr -d '\r' < "$case_dir/logs/errorfile07122026.csv" | awk -F, '{print $NF}')

# Each case: how the file is held, which file, how many capture lines go in
# before it is let go, what it holds then, and how many "Error: Log file
# inaccessible!" lines that gives (the error file raises none).
for name in locked full full-errorfile; do
    case $name in
        locked)
            how=locked file=ravo07122026.csv split=7 want_file=rows.csv boxes=1
            n=$rows from=$first to=$last
            ;;
        full)
            how=full file=ravo07122026.csv split=7 want_file=$case_dir/logs/ravo07122026.csv boxes=1
            n=$rows from=$first to=$last
            ;;
        full-errorfile)
            how=full file=errorfile07122026.csv split=12 want_file=$case_dir/logs/errorfile07122026.csv boxes=0
            n=1 from=$bad_time to=$bad_time
            ;;
    esac
    why=
    [ $how = full ] && why=": No space left on device"

    # Released after the first items.
    log=$name-1/$file
    start="log file $log cannot be written: No space left on device; its rows wait until there is room"
    [ $how = locked ] && start="Error: Log file inaccessible! Close file to resume logging."
    mkdir $name-1
    hold $how "$log"
    mkfifo $name-in
    "$cli" decode --band uhf --log-dir $name-1 < $name-in > $name-out1.txt 2> $name-err1.txt 9>&- &
    pid=$!
    exec 8> $name-in
    head -n $split "$case_dir/capture.txt" >&8
    for _ in $(seq 200); do
        grep -qF -- "$start" $name-err1.txt && break
        sleep 0.05
    done
    release $how "$log"
    tail -n +$((split + 1)) "$case_dir/capture.txt" >&8
    exec 8>&-
    wait $pid || fail "$name: decode exited with $?"
    cmp -s "$log" "$want_file" || fail "$name: rows lost or out of order: $(cat "$log")"
    [ "$(count "Error: Log file inaccessible! Close file to resume logging." $name-err1.txt)" = $boxes ] ||
        fail "$name: the start not told $boxes times: $(cat $name-err1.txt)"
    [ "$(grep -cF -- "$start" $name-err1.txt)" = 1 ] || fail "$name: '$start' not told once: $(cat $name-err1.txt)"
    [ "$(count "log file $log writable again: [1-9][0-9]* waiting readings written" $name-err1.txt)" = 1 ] ||
        fail "$name: the release not told once: $(cat $name-err1.txt)"

    # Held until the end.
    log=$name-2/$file
    mkdir $name-2
    hold $how "$log"
    "$cli" decode --band uhf --log-dir $name-2 "$case_dir/capture.txt" > $name-out2.txt 2> $name-err2.txt 9>&- ||
        fail "$name: decode exited with $?"
    [ $how = locked ] && release $how "$log"
    [ -s "$log" ] && fail "$name: written although held"
    want="log file $log still inaccessible: $n readings not logged, decoded from 2026-12-07 $from to 2026-12-07 $to$why"
    [ "$(grep -cxF -- "ravo-cli: $want" $name-err2.txt)" = 1 ] || fail "$name: want '$want', got: $(cat $name-err2.txt)"
    [ "$(count "Error: Log file inaccessible" $name-err2.txt)" = $boxes ] ||
        fail "$name: the start not told $boxes times: $(cat $name-err2.txt)"
done

[ $failures -eq 0 ] && echo "locked log: all checks passed"
exit $((failures > 0))
