#!/usr/bin/env bash
# The demo's tour of the payroll programs: for every interface script in
# db/demo/exporters/ (dispatch order in its file name), a fresh demo
# installation whose circle 01 is switched to that payroll program runs the
# May billing (240) and, when the script has a line "-- demo: retro",
# the June billing (241) that recomputes May. Shows the exit codes, the first
# lines of each export file and the staging tables the run filled.
# Called by demo.sh with the build folder; sources its helpers.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
BASE=$PWD/demo/exporters
PROGRAM=$PWD/$BUILD/lug-transfer
INI_TOOL=$PWD/$BUILD/lug-ini
export LUG_INI_KEY=${LUG_INI_KEY:-DemoKy7}
LINES=${DEMO_FILE_LINES:-8}

. scripts/installation.sh

show_files() {
  local dir=$1/Transfer/"Lohn und Gehalt"/Export/MANDANT1 f rel n
  for f in "$dir"/*; do
    [ -f "$f" ] || continue
    rel=${f#"$PWD/"}
    n=$(wc -l < "$f")
    echo "  file $rel ($n lines):"
    iconv -f WINDOWS-1252 -t UTF-8 "$f" | tr -d '\r' | head -n "$LINES" | sed 's/^/    | /'
    [ "$n" -le "$LINES" ] || echo "    | ..."
  done
}

show_staging() {
  local db=$1/db/MANDANT1.db t n
  for t in $(sqlite3 "$db" "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Zta333%' ORDER BY name"); do
    n=$(sqlite3 "$db" "SELECT COUNT(*) FROM $t")
    [ "$n" -gt 0 ] || continue
    echo "  staging table $t ($n rows):"
    sqlite3 -header -list "$db" "SELECT * FROM $t LIMIT $LINES" | sed 's/^/    | /'
  done
}

run_billing() {
  local root=$1 abr=$2 out code
  echo "  \$ lug-transfer lugdemo MANDANT1 01 $abr 0"
  set +e
  out=$(cd "$root/work" && "$PROGRAM" lugdemo MANDANT1 01 "$abr" 0)
  code=$?
  set -e
  echo "  console: $(printf '%s' "$out" | sed '/^$/d')"
  echo "  exit code: $code"
}

for script in db/demo/exporters/*.sql; do
  name=$(basename "$script" .sql)
  name=${name#*-}
  root=$BASE/$name
  rm -rf "$root"
  create_installation "$root" lugdemo "$INI_TOOL"
  fill_calendar "$root" 2023-01-01 2025-12-31
  client_sql "$root" db/demo/client_config.sql db/demo/client_persons.sql "$script"
  echo "== Payroll program $name: $(sed -n 's/^-- title: //p' "$script") =="
  run_billing "$root" 240
  show_files "$root"
  show_staging "$root"
  if grep -q -- '^-- demo: retro' "$script"; then
    echo "  -- June, after 1001's May overtime changed (one retro month):"
    client_sql "$root" db/demo/later_june.sql
    run_billing "$root" 241
    show_files "$root"
    show_staging "$root"
  fi
  echo "  log: ${root#"$PWD/"}/Vantesium_php/log/log#lug.txt"
  echo
done
