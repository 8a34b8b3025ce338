#!/usr/bin/env bash
# Builds a demo installation under demo/ from the fixtures and the demo
# client (db/demo/*.sql), writes its configuration file with lug-ini and
# runs a transfer, then shows what the run produced.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
ROOT=$PWD/demo
PROGRAM=$PWD/$BUILD/lug-transfer
INI_TOOL=$PWD/$BUILD/lug-ini
export LUG_INI_KEY=${LUG_INI_KEY:-DemoKy7}

rm -rf "$ROOT"
mkdir -p "$ROOT/work" "$ROOT/Files" "$ROOT/Vantesium_php/log" "$ROOT/db" \
         "$ROOT/Transfer/Lohn- und Gehaltsübergabe"
sqlite3 "$ROOT/db/main.db" < db/sqlite/main.sql >/dev/null
sqlite3 "$ROOT/db/MANDANT1.db" < db/sqlite/client.sql
sqlite3 "$ROOT/db/ZTAZENTRAL.db" < db/sqlite/central.sql
for f in db/demo/central_*.sql; do [ -e "$f" ] && sqlite3 "$ROOT/db/ZTAZENTRAL.db" < "$f"; done
for f in db/demo/client_*.sql; do
  { echo "ATTACH DATABASE '$ROOT/db/ZTAZENTRAL.db' AS ZTAZENTRAL;"; cat "$f"; } | sqlite3 "$ROOT/db/MANDANT1.db"
done

cat > "$ROOT/odbc.ini" <<INI
[lugdemo]
Driver=SQLite3
Database=$ROOT/db/main.db
Timeout=5000
INI
export ODBCINI=$ROOT/odbc.ini
printf '%s\n%s\n%s\n' demo demo lugdemo | "$INI_TOOL" "$ROOT/Files/vantesium.ini" -

run() {
  echo "\$ (cd demo/work && lug-transfer $*)"
  set +e
  out=$(cd "$ROOT/work" && "$PROGRAM" "$@")
  code=$?
  set -e
  echo "console: ${out}"
  echo "exit code: $code"
  echo
}

show_log() {
  echo "run log: demo/Vantesium_php/log/log#lug.txt"
  iconv -f WINDOWS-1252 -t UTF-8 "$ROOT/Vantesium_php/log/log#lug.txt" | tr -d '\r' | sed 's/^/  | /'
  echo
}

show_export() {
  local file="$ROOT/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv"
  echo "export file: demo/Transfer/Lohn und Gehalt/Export/MANDANT1/datev.csv"
  echo "  (personnel no.;day;group;wage type;hours;days;hours(monthly);;;cost centre;cost unit)"
  iconv -f WINDOWS-1252 -t UTF-8 "$file" | tr -d '\r' | sed 's/^/  | /'
  echo
}

show_records() {
  echo "transfer records of billing $1 per person (Zta331Zk1):"
  sqlite3 -header -column "$ROOT/db/MANDANT1.db" \
    "SELECT Zk1Pnr AS person, Zk1Lfn AS run, COUNT(*) AS records, SUM(Zk1Std) AS minutes,
            printf('%.2f', SUM(Zk1Std) / 60.0) AS hours
       FROM Zta331Zk1 WHERE Zk1Abr = $1 GROUP BY Zk1Pnr, Zk1Lfn ORDER BY Zk1Pnr, Zk1Lfn" | sed 's/^/  /'
  echo
}

echo "== Final billing of May 2024 (billing number 240) for circle 01 (DATEV) =="
echo
run lugdemo MANDANT1 01 240 0
show_log
show_export
show_records 240
