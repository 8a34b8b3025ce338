#!/usr/bin/env bash
# Builds a demo installation under demo/ from the fixtures and the demo
# client (db/demo/*.sql) with the helpers that new-installation.sh uses, writes its configuration file with lug-ini and
# runs a transfer, then shows what the run produced.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
ROOT=$PWD/demo
PROGRAM=$PWD/$BUILD/lug-transfer
INI_TOOL=$PWD/$BUILD/lug-ini
export LUG_INI_KEY=${LUG_INI_KEY:-DemoKy7}

. scripts/installation.sh
rm -rf "$ROOT"
create_installation "$ROOT" lugdemo "$INI_TOOL"
fill_calendar "$ROOT" 2023-01-01 2025-12-31
client_sql "$ROOT" db/demo/client_config.sql db/demo/client_persons.sql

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

query() { sqlite3 -header -column "$ROOT/db/MANDANT1.db" "$1" | sed 's/^/  /'; echo; }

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

echo "== A booking of May changes after its transfer; June is billed with one retro month =="
echo "   (1001's overtime on KST100 in May: 4:30 hours become 5:30; AkrRrm = 1)"
echo
client_sql "$ROOT" db/demo/later_june.sql
echo "   First a preview (/V): June computed as the run would, nothing handed over, the"
echo "   database rolled back; its files and its report go into a folder of their own."
echo
run lugdemo MANDANT1 01 241 0 /V
PREVIEW=$(ls -d "$ROOT/Transfer/Lohn und Gehalt/Protokoll/MANDANT1"/Vorschau_01_241_* | tail -n 1)
echo "preview folder: ${PREVIEW#$PWD/}"
ls "$PREVIEW" | sed 's/^/  /'
echo "transfer records of billing 241 after the preview (none: it was rolled back):"
query "SELECT COUNT(*) AS records FROM Zta331Zk1 WHERE Zk1Abr = 241"
run lugdemo MANDANT1 01 241 0
echo "difference records of billing 241 for the recomputed May (Zk1Rre 2):"
query "SELECT d.Zk1Pnr AS person, d.Zk1Lna AS wage_type, d.Zk1Kst AS cost_centre,
              d.Zk1Bdt AS booked_for, d.Zk1Rrn AS of_billing,
              (SELECT SUM(o.Zk1Std) FROM Zta331Zk1 o WHERE o.Zk1Abr = d.Zk1Rrn AND o.Zk1Pnr = d.Zk1Pnr
                  AND o.Zk1Lna = d.Zk1Lna AND o.Zk1Kst = d.Zk1Kst AND o.Zk1Bdt = d.Zk1Bdt) AS old_minutes,
              (SELECT SUM(o.Zk1Std) FROM Zta331Zk1 o WHERE o.Zk1Abr = d.Zk1Rrn AND o.Zk1Pnr = d.Zk1Pnr
                  AND o.Zk1Lna = d.Zk1Lna AND o.Zk1Kst = d.Zk1Kst AND o.Zk1Bdt = d.Zk1Bdt) + d.Zk1Std AS new_minutes,
              d.Zk1Std AS difference
         FROM Zta331Zk1 d WHERE d.Zk1Abr = 241 AND d.Zk1Rre = 2 ORDER BY d.Zk1Pnr, d.Zk1Lna"
grep -E '^(Differenz|>>>>>R|AbrNr:)' <(iconv -f WINDOWS-1252 -t UTF-8 "$ROOT/Vantesium_php/log/log#lug.txt" | tr -d '\r') | sed 's/^/  log | /'
echo
show_export
show_records 241

echo "== May again, after June was transferred: refused unless forced with /F =="
echo
run lugdemo MANDANT1 01 240 0
iconv -f WINDOWS-1252 -t UTF-8 "$ROOT/Vantesium_php/log/log#lug.txt" | tr -d '\r' | tail -n 1 | sed 's/^/  log | /'
echo

echo "== July: two interim billings, then the final billing =="
echo
client_sql "$ROOT" db/demo/later_july_1.sql
run lugdemo MANDANT1 01 242 1
client_sql "$ROOT" db/demo/later_july_2.sql
run lugdemo MANDANT1 01 242 1
client_sql "$ROOT" db/demo/later_july_3.sql
run lugdemo MANDANT1 01 242 0
echo "records of billing 242 by run (1, 2 = interim runs; 0 = final billing):"
query "SELECT Zk1Lfn AS run, Zk1Pnr AS person, Zk1Zkt AS account, Zk1Lna AS wage_type,
              Zk1Von AS from_day, Zk1Bis AS to_day, Zk1Std AS minutes, Zk1Rre AS marker
         FROM Zta331Zk1 WHERE Zk1Abr = 242 ORDER BY Zk1Pnr, Zk1Zkt, Zk1Lfn DESC, Zk1Von"
# Every run of this circle starts a fresh log; the older runs are generations.
LOGS="$ROOT/Vantesium_php/log"
cat "$LOGS/log#lug_2.txt" "$LOGS/log#lug_1.txt" "$LOGS/log#lug.txt" | iconv -f WINDOWS-1252 -t UTF-8 | tr -d '\r' |
  grep -E '(ZWISCHEN|ENDABRECHNUNG|Diff\.satz|Differenzen)' | sed 's/^/  log | /'
echo
show_export

echo "== Transfer reports: one HTML page per run, for the payroll office =="
REPORTS="$ROOT/Transfer/Lohn und Gehalt/Protokoll/MANDANT1"
REPORT_TOOL=$PWD/$BUILD/lug-report
ls "$REPORTS" | sed 's|^|  demo/Transfer/Lohn und Gehalt/Protokoll/MANDANT1/|'
july=$(ls "$REPORTS"/Uebergabe_01_242_0_*.html | tail -n 1)
echo "summary of the report of July's final billing (open the file in a browser for the rest):"
sed -n 's|^<dt>\(.*\)</dt><dd>\(.*\)</dd>$|  \1: \2|p' "$july" |
  sed "s/&lt;/</g; s/&gt;/>/g; s/&quot;/\"/g; s/&#39;/'/g; s/&amp;/\&/g"
echo
echo "\$ (cd demo/work && lug-report lugdemo MANDANT1 01 240)   # May's billing, written again"
(cd "$ROOT/work" && "$REPORT_TOOL" lugdemo MANDANT1 01 240) | sed 's/^/  /'
echo
bash scripts/demo_exporters.sh "$BUILD"
