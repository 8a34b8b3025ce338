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
for f in db/demo/client_*.sql; do [ -e "$f" ] && sqlite3 "$ROOT/db/MANDANT1.db" < "$f"; done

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

run lugdemo MANDANT1 01 240 0
echo "run log: demo/Vantesium_php/log/log#lug.txt"
iconv -f WINDOWS-1252 -t UTF-8 "$ROOT/Vantesium_php/log/log#lug.txt" | tr -d '\r' | sed 's/^/  | /'
