#!/usr/bin/env bash
# Benchmark: synthetic clients of 200, 1,000 and 5,000 persons, each billing
# May 2024 (a final billing with one retro month, BENCH_RETRO, or an interim
# billing) on the embedded engine, in the cases below. Prints one line per
# size and case,
# with the floor: the same rows read per person and written in one
# transaction by a plain program (scripts/bench_floor.py) on a copy of the
# client taken before the run, and the product's time divided by it.
# Not a test: nothing here passes or fails on time.
#
# BENCH_WRITER=1: another user books time for a person of another circle
# every 20 ms during the timed run (scripts/bench_writer.py); the columns
# writes and wait-ms show its inserts and its longest wait for one.
# BENCH_NO_INDEXES=1: the client has none of the recommended (non-unique)
# indexes, only the tables and their unique keys.
#
# Round trips: the columns trips and trips/person count the timed run's
# round trips to the server (statement executions, commits; see the
# database layer's LUG_DB_ROUND_TRIP_US), and 5k@0.5ms-s and 5k@5ms-s are
# the seconds 5,000 persons would take over a network with that round
# trip: this run's seconds and round trips per person, times 5,000, with
# each round trip adding its delay (computed, not waited for: measured
# with the delay, billed at 5,000 persons would wait for many minutes).
# BENCH_ROUND_TRIP_US=<us>: the timed run waits that long per round trip
# (the delay the columns compute, measured); seconds then include the
# waits, and the two computed columns take them out again first.
# BENCH_PROFILE=<n>: after each line the n operations with the most round
# trips, per person.
#
# Per case also the transfer report the timed run wrote: the size of the
# main page and of its second page (person and difference lines), and the
# time headless Chromium takes to load the main page and build its DOM,
# less the time it takes for an empty page (its own start). The open time
# is measured only when chromium is on PATH (make bench installs it through
# scripts/install-deps.sh bench; this script never does) and shows "-"
# otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
PROGRAM=$PWD/$BUILD/lug-transfer
INI_TOOL=$PWD/$BUILD/lug-ini
SIZES=${BENCH_SIZES:-"200 1000 5000"}
RETRO=${BENCH_RETRO:-1}
export LUG_INI_KEY=${LUG_INI_KEY:-BenchK7}
. scripts/installation.sh

# Three cases per size. "new": the retro month was never transferred, so
# every recomputed record is a new difference. "billed": April was billed
# first (not timed) and one booking per person changed since, so the
# difference step matches every earlier record and finds one change per
# person, as in the usual month. "interim": a second interim billing of
# May after a first one (not timed) and changed day bookings.
CASES=${BENCH_CASES:-"new billed interim"}
WRITER=${BENCH_WRITER:-0}
DELAY_US=${BENCH_ROUND_TRIP_US:-}
PROFILE=${BENCH_PROFILE:-0}
NO_INDEXES=${BENCH_NO_INDEXES:-0}

CHROMIUM=$(command -v chromium || true)
if [ -z "$CHROMIUM" ]; then
  echo "chromium is not on PATH: the report's open time is not measured (open-s shows -)" >&2
fi
# Seconds headless Chromium takes to load a file and print its DOM.
open_seconds() {
  local profile start end sandbox=""
  profile=$(mktemp -d /tmp/lugbench-chromium-XXXXXX)
  [ "$(id -u)" -eq 0 ] && sandbox=--no-sandbox
  start=$(date +%s.%N)
  timeout 120 "$CHROMIUM" --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" $sandbox --dump-dom "file://$1" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  rm -rf "$profile"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

printf '%8s %7s %9s %12s %11s %13s %10s %9s %8s %9s %10s %7s %7s %8s %9s %12s %11s %10s\n' persons case seconds persons/s statements \
  stmts/person peak-MiB floor-s x-floor report-KiB second-KiB open-s writes wait-ms \
  trips trips/person 5k@0.5ms-s 5k@5ms-s
for n in $SIZES; do
  for c in $CASES; do
    ROOT=$(mktemp -d /tmp/lugbench-XXXXXX)
    create_installation "$ROOT" lugbench "$INI_TOOL"
    fill_calendar "$ROOT" 2023-01-01 2025-12-31
    sqlite3 "$ROOT/db/ZTAZENTRAL.db" "INSERT INTO ZTA112MND (MNDSCH, MNDSTO) VALUES ('MANDANT1', '01234')"
    sed "s/@PERSONS@/$n/g; s/@RETRO@/$RETRO/g" scripts/bench_client.sql > "$ROOT/client.sql"
    client_sql "$ROOT" "$ROOT/client.sql"
    if [ "$NO_INDEXES" = 1 ]; then
      sqlite3 "$ROOT/db/MANDANT1.db" "SELECT 'DROP INDEX ' || name || ';' FROM sqlite_master
        WHERE type = 'index' AND name LIKE 'IX\\_%' ESCAPE '\\'" | sqlite3 "$ROOT/db/MANDANT1.db"
    fi
    if [ "$WRITER" = 1 ]; then
      sqlite3 "$ROOT/db/MANDANT1.db" "INSERT INTO Zta310Bsv (BsvPnr, BsvAkr, BsvGvo) VALUES ('Q0000001', '02', '2020-01-01')"
    fi
    interim=0
    unset LUG_STATEMENT_COUNT_FILE LUG_ROUND_TRIP_FILE LUG_DB_ROUND_TRIP_US
    if [ "$c" = billed ]; then
      (cd "$ROOT/work" && "$PROGRAM" lugbench MANDANT1 01 239 0 >/dev/null) || true
      sqlite3 "$ROOT/db/MANDANT1.db" "UPDATE Zta331Zkb SET ZkbStd = ZkbStd + 60
        WHERE ZkbZtr = 3 AND ZkbZkt = 'M1' AND ZkbDtm = '2024-04-01'"
    elif [ "$c" = interim ]; then
      interim=1
      (cd "$ROOT/work" && "$PROGRAM" lugbench MANDANT1 01 240 1 >/dev/null) || true
      sqlite3 "$ROOT/db/MANDANT1.db" "UPDATE Zta331Zkb SET ZkbStd = ZkbStd + 60
        WHERE ZkbZtr = 1 AND ZkbZkt = 'URL' AND ZkbDtm >= '2024-05-01'"
    fi
    cp "$ROOT/db/MANDANT1.db" "$ROOT/before.db"
    export LUG_STATEMENT_COUNT_FILE=$ROOT/statements.txt LUG_ROUND_TRIP_FILE=$ROOT/trips.txt
    [ -n "$DELAY_US" ] && export LUG_DB_ROUND_TRIP_US=$DELAY_US
    if [ "$WRITER" = 1 ]; then
      python3 scripts/bench_writer.py "$ROOT/db/MANDANT1.db" "$ROOT/stop" > "$ROOT/writer.txt" &
      writer=$!
      sleep 0.2
    fi
    (cd "$ROOT/work" && /usr/bin/time -f '%e %M' -o "$ROOT/time.txt" "$PROGRAM" lugbench MANDANT1 01 240 "$interim" >/dev/null) || true
    writes=- wait=-
    if [ "$WRITER" = 1 ]; then
      touch "$ROOT/stop"
      wait "$writer" || true
      read -r writes wait failed < "$ROOT/writer.txt" || true
      [ "${failed:-0}" = 0 ] || writes="$writes!$failed"
    fi
    read -r secs kib < <(tail -n 1 "$ROOT/time.txt")
    stmts=$(cat "$ROOT/statements.txt" 2>/dev/null || echo 0)
    trips=$(head -n 1 "$ROOT/trips.txt" 2>/dev/null || echo 0)
    unset LUG_DB_ROUND_TRIP_US
    floor=$(python3 scripts/bench_floor.py "$ROOT/before.db" "$ROOT/db/MANDANT1.db")
    # The timed run's report: the newest of billing 240 (the untimed first
    # run of a case writes one of its own).
    reports="$ROOT/Transfer/Lohn und Gehalt/Protokoll/MANDANT1"
    report=$(ls -t "$reports"/Uebergabe_01_240_*.html 2>/dev/null | grep -v '_Personen\.html$' | head -n 1 || true)
    main_bytes=0 second_bytes=0 open=-
    if [ -n "$report" ]; then
      main_bytes=$(stat -c %s "$report")
      second="${report%.html}_Personen.html"
      [ -f "$second" ] && second_bytes=$(stat -c %s "$second")
      if [ -n "$CHROMIUM" ]; then
        printf '<!DOCTYPE html><title>x</title>' > "$ROOT/empty.html"
        empty=$(open_seconds "$ROOT/empty.html")
        page=$(open_seconds "$report")
        open=$(awk -v p="$page" -v e="$empty" 'BEGIN { d = p - e; printf "%.2f", (d > 0 ? d : 0) }')
      fi
    fi
    awk -v n="$n" -v c="$c" -v s="$secs" -v st="$stmts" -v k="$kib" -v f="$floor" \
        -v rm="$main_bytes" -v rs="$second_bytes" -v o="$open" -v wn="$writes" -v ww="$wait" \
        -v rt="$trips" -v us="${DELAY_US:-0}" 'BEGIN {
      own = s - rt * us / 1e6; if (own < 0) own = 0
      printf "%8d %7s %9.2f %12.1f %11d %13.1f %10.1f %9.2f %8.1f %9.1f %10.1f %7s %7s %8s %9d %12.1f %11.0f %10.0f\n", n, c, s,
        (s > 0 ? n / s : 0), st, st / n, k / 1024, f, (f > 0 ? s / f : 0), rm / 1024, rs / 1024, o, wn, ww,
        rt, rt / n, 5000 * (own + rt * 0.0005) / n, 5000 * (own + rt * 0.005) / n }'
    if [ "$PROFILE" -gt 0 ] 2>/dev/null; then
      tail -n +2 "$ROOT/trips.txt" | head -n "$PROFILE" |
        awk -v n="$n" '{ printf "%26s %8.2f  %s\n", "", $1 / n, $2 }'
    fi
    rm -rf "$ROOT"
  done
done
