#!/usr/bin/env bash
# The page in a real browser: ravo-cli listen --http on the simulator's
# pseudo-terminal, the page / loaded in headless Chromium driven over its
# DevTools pipe, and its transmitters table read from the DOM. Every transmitter
# /api/transmitters listed before the browser started must be a row, no row may
# name one the API never listed, and every value a row shows must be the value,
# with its label and unit, that the API gave for that transmitter and field at
# some moment of the run. Then a screenshot of the window's size; at desktop,
# laptop, tablet and phone sizes the page must not scroll sideways and must show
# the Silent column. The same page again with a token given as Basic
# authentication.
set -uo pipefail
cli=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export TZ=UTC
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT

chromium=$(command -v chromium || command -v chromium-browser) || {
    echo "FAIL: chromium is not installed (scripts/bootstrap installs it)"
    exit 1
}
width=1100 height=700

# listen NAME ARGS...: a simulator on a pseudo-terminal and a listen --http on
# it; the port in $port.
listen() {
    local name=$1 pty
    shift
    "$cli" simulate --pty --start-on-monitor --rate 20 --count 0 >"$name.pty" 2>"$name.sim.err" &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$name.pty" ] && break; sleep 0.1; done
    pty=$(head -n 1 "$name.pty")
    [ -n "$pty" ] || { echo "FAIL: no pseudo-terminal: $(cat "$name.sim.err")"; exit 1; }
    "$cli" listen --port "$pty" --http 127.0.0.1:0 "$@" >"$name.out" 2>"$name.err" &
    pids+=($!)
    port=
    for _ in $(seq 100); do
        port=$(sed -n 's|^ravo-cli: serving http://127.0.0.1:\([0-9]*\)/$|\1|p' "$name.err")
        [ -n "$port" ] && return 0
        sleep 0.1
    done
    echo "FAIL: $name: no 'serving' line: $(cat "$name.err")"
    exit 1
}

# The API's answer as an "ADDRESS||" line for each transmitter and an
# "ADDRESS|FIELD|Label: value unit" line for each value, written as the page
# writes numbers (at most three decimals, no trailing zeros), booleans as
# yes/no; null values are left out, as the page leaves them out.
api_cells() {
    sed 's/},{"address"/}\n{"address"/g' | awk '
        function shown(v) {
            if (v == "true") return "yes"
            if (v == "false") return "no"
            if (v ~ /^"/) return substr(v, 2, length(v) - 2)
            if (v == v + 0 && v + 0 == int(v + 0)) return sprintf("%d", v + 0)
            v = sprintf("%.3f", v + 0)
            sub(/0+$/, "", v)
            sub(/\.$/, "", v)
            return v
        }
        {
            if (!match($0, /"address":[0-9]+/)) next
            address = substr($0, RSTART + 10, RLENGTH - 10)
            print address "||"
            rest = $0
            while (match(rest, /"[^"]+":\{"value":("[^"]*"|[^,}]*),"unit":"[^"]*","label":"[^"]*"\}/)) {
                one = substr(rest, RSTART, RLENGTH)
                rest = substr(rest, RSTART + RLENGTH)
                name = one; sub(/":\{.*/, "", name); sub(/^"/, "", name)
                label = one; sub(/.*"label":"/, "", label); sub(/".*/, "", label)
                unit = one; sub(/.*"unit":"/, "", unit); sub(/".*/, "", unit)
                value = one; sub(/^[^{]*\{"value":/, "", value); sub(/,"unit":.*/, "", value)
                if (value == "null") continue
                print address "|" name "|" label ": " shown(value) (unit == "" ? "" : " " unit)
            }
        }'
}

# --- a tiny DevTools client on the pipe Chromium reads on fd 3 and writes on fd 4:
# each message is one JSON text ended by a NUL byte.
browser() {  # browser NAME: starts Chromium on the pipe
    rm -rf "$1.profile" "$1.in" "$1.out"
    mkdir "$1.profile"
    mkfifo "$1.in" "$1.out"
    exec 5<>"$1.in" 6<>"$1.out"
    "$chromium" --headless=new --no-sandbox --disable-gpu --disable-dev-shm-usage --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$PWD/$1.profile" \
        --hide-scrollbars --window-size=$width,$height --remote-debugging-pipe 3<"$1.in" 4>"$1.out" 2>"$1.chromium.err" &
    browser_pid=$!
    pids+=($browser_pid)
    next_id=0
}
# send METHOD PARAMS [SESSION]: the answer's text in $reply ("" after 20 s without one).
send() {
    next_id=$((next_id + 1))
    local message="{\"id\":$next_id,\"method\":\"$1\",\"params\":$2${3:+,\"sessionId\":\"$3\"}}"
    printf '%s\0' "$message" >&5
    reply=
    local deadline=$((SECONDS + 20)) m
    while [ $SECONDS -lt $deadline ]; do
        IFS= read -r -d '' -t 20 m <&6 || break
        if [[ "$m" == "{\"id\":$next_id,"* ]]; then
            reply=$m
            return 0
        fi
    done
    return 1
}
string_field() { sed -n "s/.*\"$1\":\"\\([^\"]*\\)\".*/\\1/p" <<<"$reply"; }
close_browser() {
    send Browser.close '{}'
    for _ in $(seq 50); do kill -0 "$browser_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$browser_pid" 2>/dev/null
    exec 5>&- 6<&-
}

# The table as "ADDRESS|FIELD|shown text" lines, one a value, and "ADDRESS||" for a
# row without values; URI-encoded on the way so that the reply is plain ASCII.
read_table='encodeURIComponent([...document.querySelectorAll("#transmitters tbody tr")].flatMap((tr) => {
  const spans = [...tr.cells[2].querySelectorAll("span.v")];
  const address = tr.cells[0].textContent.trim();
  return spans.length ? spans.map((s) => `${address}|${s.title}|${s.textContent.trim()}`) : [`${address}||`];
}).join(String.fromCharCode(10)))'
read_table_json=$(printf '%s' "$read_table" | tr '\n' ' ' | sed 's/"/\\"/g')

# The page's width at each viewport as "INNER-WIDTH SCROLL-WIDTH TABLE-OVERFLOW
# SILENT-CELLS SILENT-OUTSIDE": the window's inner width, the document's width,
# how far the table's box scrolls sideways, and how many of the Silent column's
# non-empty cells (header included) there are and how many of them are not
# wholly inside the window.
read_layout='(() => {
  const w = window.innerWidth;
  const box = document.querySelector("#overview .scroll");
  const silent = [...document.querySelectorAll("#transmitters tr")].map((tr) => tr.cells[6]).filter((c) => c.textContent.trim());
  const outside = silent.filter((c) => { const r = c.getBoundingClientRect(); return !(r.width > 0 && r.left >= 0 && r.right <= w); });
  return [w, document.documentElement.scrollWidth, box.scrollWidth - box.clientWidth, silent.length, outside.length].join(" ");
})()'
read_layout_json=$(printf '%s' "$read_layout" | tr '\n' ' ' | sed 's/"/\\"/g')
# Desktop, small laptop, tablet and phone: WIDTHxHEIGHT:MOBILE.
viewports="1280x800:false 960x600:false 820x1180:true 390x844:true"

# The simulator's transmitters: the rows of a summary of its traffic.
"$cli" simulate --count 300 --output fleet.capture 2>fleet.err
fleet=$("$cli" decode fleet.capture --summary 2>>fleet.err | sed '1,/^address,family,/d' | grep -c .)
[ "$fleet" -gt 0 ] || { echo "FAIL: no summary of the simulated traffic: $(cat fleet.err)"; exit 1; }

# layouts NAME SESSION: once the table has a row for every transmitter the
# simulator sends, at each viewport no sideways scrolling, neither of the page
# nor of the table, and the Silent column inside the window; a screenshot of
# each in NAME-WIDTHxHEIGHT.png.
layouts() {
    local name=$1 session=$2 v w h mobile rows=0
    for _ in $(seq 40); do
        send Runtime.evaluate '{"expression":"document.querySelectorAll(\"#transmitters tbody tr\").length","returnByValue":true}' "$session"
        rows=$(sed -n 's/.*"value":\([0-9]*\).*/\1/p' <<<"$reply")
        [ "${rows:-0}" -ge "$fleet" ] && break
        sleep 0.5
    done
    [ "${rows:-0}" -ge "$fleet" ] || fail "$name: ${rows:-no} rows, not the simulator's $fleet transmitters"
    for v in $viewports; do
        w=${v%%x*} h=${v#*x} h=${h%%:*} mobile=${v#*:}
        send Emulation.setDeviceMetricsOverride \
            "{\"width\":$w,\"height\":$h,\"deviceScaleFactor\":1,\"mobile\":$mobile}" "$session"
        send Runtime.evaluate "{\"expression\":\"$read_layout_json\",\"returnByValue\":true}" "$session"
        local inner scroll overflow cells outside
        read -r inner scroll overflow cells outside <<<"$(string_field value)"
        if [ -z "$outside" ]; then
            fail "$name ${w}px: no layout: $reply"
            continue
        fi
        # A phone shrinks a page wider than itself to fit: then the inner width grows.
        [ "$inner" -eq "$w" ] || fail "$name ${w}px: the window is $inner px wide, the page does not fit"
        [ "$scroll" -le "$w" ] || fail "$name ${w}px: the page is $scroll px wide, it scrolls sideways"
        [ "$overflow" -eq 0 ] || fail "$name ${w}px: the table scrolls sideways by $overflow px"
        [ "$cells" -gt 0 ] || fail "$name ${w}px: no Silent column"
        [ "$outside" -eq 0 ] || fail "$name ${w}px: $outside of $cells Silent cells are not inside the window"
        send Page.captureScreenshot '{"format":"png"}' "$session"
        string_field data | base64 -d >"$name-${w}x$h.png" 2>/dev/null
        echo "$name ${w}px: $rows rows, page $scroll px wide, $cells Silent cells"
    done
}

# page NAME URL: opens URL in a new tab and waits until its table holds every
# address of want.addresses; the table in NAME.table, a screenshot in NAME.png.
page() {
    local name=$1 url=$2
    browser "$name"
    send Target.createTarget "{\"url\":\"$url\"}" || { fail "$name: Chromium does not answer: $(tail -3 "$name.chromium.err")"; return; }
    local target; target=$(string_field targetId)
    send Target.attachToTarget "{\"targetId\":\"$target\",\"flatten\":true}"
    local session; session=$(string_field sessionId)
    [ -n "$session" ] || { fail "$name: cannot attach to the tab: $reply"; close_browser; return; }
    # The viewport of the window's size (the window's own frame takes some of it).
    send Emulation.setDeviceMetricsOverride "{\"width\":$width,\"height\":$height,\"deviceScaleFactor\":1,\"mobile\":false}" "$session"
    : >"$name.table"
    for _ in $(seq 40); do
        sleep 0.5
        send Runtime.evaluate "{\"expression\":\"$read_table_json\",\"returnByValue\":true}" "$session" || continue
        local encoded; encoded=$(string_field value)
        printf '%b\n' "${encoded//%/\\x}" | sed '/^$/d' >"$name.table"
        # Done once every address listed before the browser started is a row
        # and every value shown is one the API gave (the page may show a
        # snapshot the polling has not seen yet: then once more).
        cut -d'|' -f1 "$name.table" | sort -u >"$name.rows"
        comm -23 want.addresses "$name.rows" | grep -q . && continue
        grep -v '||$' "$name.table" | grep -vxFf <(sort -u api.all) | grep -q . || break
    done
    send Page.captureScreenshot '{"format":"png"}' "$session"
    string_field data | base64 -d >"$name.png" 2>/dev/null
    layouts "$name" "$session"
    close_browser
}

# check_table NAME: the table against the API's answers polled during the run.
check_table() {
    local name=$1
    [ -s "$name.table" ] || { fail "$name: the table is empty"; return; }
    local missing; missing=$(comm -23 want.addresses "$name.rows" | tr '\n' ' ')
    [ -z "$missing" ] || fail "$name: transmitters the API listed are not rows: $missing"
    local unknown; unknown=$(comm -13 <(cut -d'|' -f1 api.cells | sort -u) "$name.rows" | tr '\n' ' ')
    [ -z "$unknown" ] || fail "$name: rows for transmitters the API never listed: $unknown"
    local wrong; wrong=$(grep -v '||$' "$name.table" | grep -vxFf api.cells | head -5)
    [ -z "$wrong" ] || fail "$name: values the API never gave: $wrong"
    local values; values=$(grep -c -v '||$' "$name.table")
    [ "$values" -gt 0 ] || fail "$name: no row shows a value"
    # At least one value with its unit (°C, %, V ...), as the API gives it.
    grep -v '||$' "$name.table" | grep -xFf <(grep -E '[0-9] [^ |]+$' api.cells) | grep -q . ||
        fail "$name: no value shown with its unit"
    # A PNG of the window's size: the signature, then IHDR's width and height.
    local header; header=$(od -An -tx1 -N24 "$name.png" 2>/dev/null | tr -d ' \n')
    local expect; expect=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' $width $height)
    [ "$header" == "$expect" ] || fail "$name: the screenshot is not a ${width}x$height PNG (header $header)"
    echo "$name: $(wc -l <"$name.rows") rows, $values values, screenshot $(stat -c %s "$name.png") bytes"
}

# poll_api URL ARGS...: the API every 0.25 s into api.cells until poll.stop exists.
poll_api() {
    local url=$1
    shift
    rm -f poll.stop
    while [ ! -e poll.stop ]; do
        curl -s --max-time 5 "$@" "$url/api/transmitters" | api_cells >>api.all
        sleep 0.25
    done
}

run() {  # run NAME BASE-URL PAGE-URL CURL-ARGS...
    local name=$1 base=$2 url=$3
    shift 3
    : >api.all
    # Wait until the API lists transmitters with values.
    for _ in $(seq 100); do
        curl -s --max-time 5 "$@" "$base/api/transmitters" | api_cells >api.first
        [ "$(grep -c -v '||$' api.first)" -ge 3 ] && break
        sleep 0.2
    done
    cut -d'|' -f1 api.first | sort -u >want.addresses
    [ -s want.addresses ] || { fail "$name: /api/transmitters lists none: $(cat "$name.err")"; return; }
    cat api.first >api.all
    poll_api "$base" "$@" &
    local poller=$!
    page "$name" "$url"
    touch poll.stop
    wait $poller
    sort -u api.all >api.cells
    check_table "$name"
}

# Silent after a second: some rows show it.
listen plain --silence-after 1
run plain "http://127.0.0.1:$port" "http://127.0.0.1:$port/"

# With a token: the page and everything it asks for take it from the URL's
# Basic authentication.
echo 's3cret-page-token' >token
listen token --http-token-file token
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/")" == 401 ] || fail "token: / without it"
run token "http://127.0.0.1:$port" "http://u:s3cret-page-token@127.0.0.1:$port/" -u u:s3cret-page-token

[ $failures -eq 0 ] && echo "http browser: all good"
exit $((failures > 0))
