#!/usr/bin/env bash
# Sets up a new installation with a minimal client on the embedded engine,
# from nothing: the folders, the data source, the configuration file, the
# client's location row, the system calendar, and the rows a billing of one
# circle needs (circle, interface, periods, record type, mapping lines, day
# code) with one example person (employment, cost assignment, target
# times, bookings). Each step below says what its rows mean; the README's
# section "A new installation" walks through the same steps.
#
#   LUG_INI_KEY=... new-installation.sh [options] ROOT
#
#   --dsn NAME           data source name (default lug)
#   --schema NAME        client schema (default MANDANT1)
#   --circle AKR         billing circle (default 01)
#   --location NNNNN     the client's location number (default 00001)
#   --year YYYY          periods January to December of YYYY (default: this year)
#   --first-billing N    billing number of January; the months count on (default 1)
#   --payroll CODE       payroll program code LugLgp (default DATEV)
#   --firm N             firm number at the payroll program, LugFir (default 1000)
#   --no-person          leave out the example person
#   --print-sql          build nothing: print the client's rows and the calendar
#                        as one T-SQL script for SQL Server (sqlcmd), tables named
#                        with their schemas
#
# LUG_INI_KEY (7 ASCII characters) enciphers the configuration file; the
# login is LUG_DB_USER and LUG_DB_PASSWORD (default lug; the embedded engine
# ignores it). lug-ini is taken from LUG_INI, else from PATH. An existing
# installation under ROOT is kept and gains the client; a client that is
# there already is refused.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

DSN=lug SCHEMA=MANDANT1 CIRCLE=01 LOCATION=00001 YEAR=$(date +%Y) FIRST=1
PAYROLL=DATEV FIRM=1000 PERSON=1 PRINT=0 ROOT=
usage() {
  sed -n '10,22p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --dsn) DSN=$2; shift 2 ;;
    --schema) SCHEMA=$2; shift 2 ;;
    --circle) CIRCLE=$2; shift 2 ;;
    --location) LOCATION=$2; shift 2 ;;
    --year) YEAR=$2; shift 2 ;;
    --first-billing) FIRST=$2; shift 2 ;;
    --payroll) PAYROLL=$2; shift 2 ;;
    --firm) FIRM=$2; shift 2 ;;
    --no-person) PERSON=0; shift ;;
    --print-sql) PRINT=1; shift ;;
    -h|--help) usage ;;
    -*) echo "new-installation.sh: unknown option $1" >&2; usage ;;
    *) [ -z "$ROOT" ] || usage; ROOT=$1; shift ;;
  esac
done
[ "$PRINT" = 1 ] || [ -n "$ROOT" ] || usage

# Every value below goes into SQL text: only plain values are taken.
fail() { echo "new-installation.sh: $*" >&2; exit 2; }
SCHEMA=$(printf '%s' "$SCHEMA" | tr a-z A-Z)
[[ $SCHEMA =~ ^[A-Za-z_][A-Za-z0-9_]{0,39}$ ]] || fail "schema must be a plain identifier: $SCHEMA"
[ "$SCHEMA" != ZTAZENTRAL ] || fail "ZTAZENTRAL is the system schema"
[[ $CIRCLE =~ ^[A-Za-z0-9]{1,5}$ ]] || fail "circle: 1 to 5 letters or digits: $CIRCLE"
[[ $LOCATION =~ ^[0-9]{1,5}$ ]] || fail "location number: 1 to 5 digits: $LOCATION"
[[ $YEAR =~ ^(19|20)[0-9][0-9]$ ]] || fail "year: $YEAR"
[[ $FIRST =~ ^[0-9]{1,8}$ ]] || fail "first billing number: $FIRST"
[[ $PAYROLL =~ ^[A-Za-z0-9]{1,5}$ ]] || fail "payroll program code: 1 to 5 letters or digits: $PAYROLL"
[[ $FIRM =~ ^[0-9]{1,10}$ ]] || fail "firm number: $FIRM"
[[ $DSN =~ ^[A-Za-z0-9_.-]{1,40}$ ]] || fail "data source name: $DSN"
FIRST=$((10#$FIRST))
LUG=L$CIRCLE            # the interface of the circle
LUG=${LUG:0:5}

# The client's rows, with every table named with its schema, so that the
# same text runs on both engines (on the embedded engine over the attached
# files).
client_rows() {
  local S=$SCHEMA m von bis sep
  cat <<SQL
-- 1. The location row: ZTAZENTRAL.ZTA112MND gives each client schema its
--    location number (MNDSCH is compared in upper case). Without it the
--    run goes on with an empty location number, which exporters write.
INSERT INTO ZTAZENTRAL.ZTA112MND (MNDSCH, MNDSTO) VALUES ('$S', '$LOCATION');

-- 2. The billing circle (O1001AbrKreis): AkrLug names its payroll
--    interface; AkrRrm = earlier periods recomputed by a final billing
--    (0 = none, at most 12); AkrSsl 1 = every run empties the staging
--    tables before writing and starts a new log generation; AkrAzr is a
--    Schleupen setting. AkrAdt is the run status the program writes.
INSERT INTO $S.O1001AbrKreis (AkrNum, AkrBez, AkrLug, AkrRrm, AkrSsl, AkrAzr)
VALUES ('$CIRCLE', 'Abrechnungskreis $CIRCLE', '$LUG', 0, 1, 0);

-- 3. The interface (Zta171Lug): LugLgp selects the payroll program's
--    exporter by its first characters (DATEV, LODAS, PAISY, LOGA, ...);
--    LugFir and LugAkr are the firm and circle numbers at the payroll
--    program; LugDtm 2 = records dated on the period end, else its start;
--    LugPnr not 0 = only persons with a payroll personnel number.
INSERT INTO $S.Zta171Lug (LugLug, LugBez, LugLgp, LugDtm, LugMon, LugFir, LugAkr, LugPnr)
VALUES ('$LUG', 'Lohnschnittstelle $CIRCLE', '$PAYROLL', 0, 0, '$FIRM', '$CIRCLE', 0);

-- 4. The periods (Zta330Abr): one row per billing number with its first
--    and last day; AbrSts 8 = never taken as an earlier period.
INSERT INTO $S.Zta330Abr (AbrAkr, AbrNum, AbrVon, AbrBis, AbrSts) VALUES
SQL
  sep=,
  for m in 01 02 03 04 05 06 07 08 09 10 11 12; do
    von=$YEAR-$m-01
    bis=$(date -d "$von +1 month -1 day" +%Y-%m-%d)
    [ "$m" != 12 ] || sep=";"
    echo "  ('$CIRCLE', $((FIRST + 10#$m - 1)), '$von', '$bis', 0)$sep"
  done
  cat <<SQL

-- 5. The record types of the payroll program (Zta170Lg1, Lg1Num = LugLgp):
--    the calculation walks them and reads each one's mapping lines.
INSERT INTO $S.Zta170Lg1 (Lg1Num, Lg1Stz) VALUES ('$PAYROLL', 'LA');

-- 6. The mapping lines (Zta171Lu1) of the interface: time account Lu1Ztk
--    to wage type Lu1Lna within record type Lu1Stz, valid from Lu1Gvo
--    (Lu1Gbi NULL = open). Lu1Ztr 0 = monthly account (one record per
--    booked value), not 0 = daily account (runs of booked days); Lu1Sts =
--    kind code, handed to the exporters with each record (4 and 102 to 112
--    also steer the day counts and the summary row); Lu1Tge
--    not 0 = transfer days in tenths instead of minutes; Lu1Rre 1 = takes
--    part in the recomputation of earlier periods; Lu1Flg n > 0 =
--    transferred n periods late; Lu1Kst, Lu1Ktr, Lu1Krt 0 = cost centre,
--    cost unit, cost type not passed on. Lu1Lgr is a group code.
--    Overtime (account UE25) as wage type 1200, leave days (account URL)
--    as wage type 2000.
INSERT INTO $S.Zta171Lu1 (Lu1Num, Lu1Stz, Lu1Ztk, Lu1Lna, Lu1Lgr, Lu1Gvo, Lu1Rre, Lu1Tge,
                          Lu1Flg, Lu1Sts, Lu1Ztr, Lu1Kst, Lu1Ktr, Lu1Krt) VALUES
  ('$LUG', 'LA', 'UE25', '1200', 'ZUS', '$YEAR-01-01', 1, 0, 0, 1, 0, 1, 1, 1),
  ('$LUG', 'LA', 'URL',  '2000', '',    '$YEAR-01-01', 1, 0, 0, 3, 1, 1, 1, 1);

-- 7. The day codes (Zta131Fcd): a code of a person's day record and the
--    time account it books on; half days and absences are told by them.
INSERT INTO $S.Zta131Fcd (FcdNum, FcdZkt) VALUES ('U', 'URL');
SQL
  [ "$PERSON" = 1 ] || return 0
  cat <<SQL

-- 8. An example person 1 (remove these rows before the first real
--    billing). Employment (Zta310Bsv): the person belongs to the circle
--    from BsvGvo (BsvGbi NULL = open; BsvLug a payroll personnel number).
INSERT INTO $S.Zta310Bsv (BsvPnr, BsvAkr, BsvGvo, BsvGbi, BsvLug) VALUES ('1', '$CIRCLE', '$YEAR-01-01', NULL, NULL);
--    Cost assignment (Zta311Zuo): the master cost centre, cost unit and
--    cost type of the person from ZuoGvo.
INSERT INTO $S.Zta311Zuo (ZuoPnr, ZuoGvo, ZuoKst, ZuoKtr, ZuoKrt) VALUES ('1', '$YEAR-01-01', 'KST1', 'KT1', 'LOHN');
--    Target times (Zta320Tgb, TgbZtr 1 = per day, minutes): 8 hours on
--    every working day of the year.
INSERT INTO $S.Zta320Tgb (TgbPnr, TgbZtr, TgbDtm, TgbSol)
SELECT '1', 1, BakDtm, 480 FROM ZTAZENTRAL.Zta133Bak
 WHERE BakDtm BETWEEN '$YEAR-01-01' AND '$YEAR-12-31' AND BakWtg <= 5;
--    Bookings (Zta331Zkb): monthly values with ZkbZtr 3 on the first day
--    of the month, daily values with ZkbZtr 1 per day (minutes).
--    January: 4:30 hours overtime, leave on the 2nd working day and the
--    day after.
INSERT INTO $S.Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd) VALUES
  ('1', 3, '$YEAR-01-01', 'KST1', 'KT1', 'LOHN', 'UE25', 270);
INSERT INTO $S.Zta331Zkb (ZkbPnr, ZkbZtr, ZkbDtm, ZkbKst, ZkbKtr, ZkbKrt, ZkbZkt, ZkbStd)
SELECT '1', 1, BakDtm, 'KST1', 'KT1', 'LOHN', 'URL', 480 FROM ZTAZENTRAL.Zta133Bak
 WHERE BakDtm IN ('$(workday 2)', '$(workday 3)');
--    Day records (Zta327Tag) of the leave days with their full-day code.
INSERT INTO $S.Zta327Tag (TagPnr, TagTag, TagTgb) VALUES
  ('1', '$(workday 2)', 'U'), ('1', '$(workday 3)', 'U');
SQL
}

# The n-th working day (Monday to Friday) of January of YEAR.
workday() {
  local d=$YEAR-01-01 n=0
  while :; do
    if [ "$(date -d "$d" +%u)" -le 5 ]; then
      n=$((n + 1))
      [ "$n" -lt "$1" ] || { echo "$d"; return; }
    fi
    d=$(date -d "$d +1 day" +%Y-%m-%d)
  done
}

if [ "$PRINT" = 1 ]; then
  cat <<SQL
-- A minimal client $SCHEMA for SQL Server, after the tables were made with
-- db/mssql/central.sql (schema ZTAZENTRAL) and db/mssql/client.sql (schema
-- $SCHEMA). Dates are written yyyy-mm-dd.
SET DATEFORMAT ymd;

-- 0. The system calendar (ZTAZENTRAL.Zta133Bak): one row per day with its
--    weekday, 1 = Monday; it must cover every period a run computes.
--    1900-01-01 was a Monday.
WITH d(x) AS (SELECT CAST('$YEAR-01-01' AS datetime) UNION ALL
              SELECT DATEADD(day, 1, x) FROM d WHERE x < CAST('$YEAR-12-31' AS datetime))
INSERT INTO ZTAZENTRAL.Zta133Bak (BakDtm, BakWtg)
SELECT x, DATEDIFF(day, CAST('1900-01-01' AS datetime), x) % 7 + 1 FROM d
 WHERE NOT EXISTS (SELECT 1 FROM ZTAZENTRAL.Zta133Bak k WHERE k.BakDtm = d.x)
OPTION (MAXRECURSION 366);

SQL
  client_rows
  exit 0
fi

[ -n "${LUG_INI_KEY:-}" ] || fail "LUG_INI_KEY is not set (the installation's key, 7 ASCII characters)"
INI_TOOL=${LUG_INI:-$(command -v lug-ini || true)}
[ -n "$INI_TOOL" ] || fail "lug-ini not found (install the package, or set LUG_INI)"
command -v sqlite3 >/dev/null || fail "sqlite3 not found (apt-get install sqlite3)"
mkdir -p "$ROOT"
ROOT=$(cd "$ROOT" && pwd)
[ ! -e "$ROOT/db/$SCHEMA.db" ] || fail "$ROOT/db/$SCHEMA.db exists: the client is there already"

. "$HERE/installation.sh"
echo "1. folders, data source $DSN, tables and configuration file under $ROOT"
create_installation "$ROOT" "$DSN" "$INI_TOOL" "$SCHEMA"
echo "2. system calendar $YEAR"
fill_calendar "$ROOT" "$YEAR-01-01" "$YEAR-12-31"
echo "3. client $SCHEMA: location $LOCATION, circle $CIRCLE on interface $LUG ($PAYROLL), periods $FIRST to $((FIRST + 11))"
client_rows | schema_sql "$ROOT" "$SCHEMA"
cat <<TEXT
Done. Run from the working folder, with the data source and the key set:
  export ODBCINI=$ROOT/odbc.ini LUG_INI_KEY=...
  cd $ROOT/work
  lug-transfer --check $DSN $SCHEMA $CIRCLE
  lug-transfer $DSN $SCHEMA $CIRCLE $FIRST 0
TEXT
