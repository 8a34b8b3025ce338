# Shared by the demo, the benchmark and new-installation.sh: an installation
# on the embedded engine. Source it; it finds the table scripts beside
# itself (../db/sqlite, in the repository as in the package's examples).
LUG_TABLES=${LUG_TABLES:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../db/sqlite" && pwd)}

# create_installation ROOT DSN INI_TOOL [SCHEMA]: the folders of an
# installation under ROOT, the data source DSN (in ROOT/odbc.ini, exported
# through ODBCINI) with the empty client schema SCHEMA (default MANDANT1)
# and ZTAZENTRAL built from the table scripts, and a configuration file
# naming DSN, enciphered with LUG_INI_KEY (login LUG_DB_USER and
# LUG_DB_PASSWORD, default lug). What is there already is kept, so a second
# client joins an installation; the client's own file must be new.
create_installation() {
  local root=$1 dsn=$2 ini_tool=$3 schema=${4:-MANDANT1}
  mkdir -p "$root/work" "$root/Files" "$root/Vantesium_php/log" "$root/db" \
    "$root/Transfer/Lohn- und Gehaltsübergabe"
  [ -f "$root/db/main.db" ] || sqlite3 "$root/db/main.db" < "$LUG_TABLES/main.sql" >/dev/null
  [ -f "$root/db/ZTAZENTRAL.db" ] || sqlite3 "$root/db/ZTAZENTRAL.db" < "$LUG_TABLES/central.sql"
  sqlite3 "$root/db/$schema.db" < "$LUG_TABLES/client.sql"
  if [ ! -f "$root/odbc.ini" ]; then
    cat > "$root/odbc.ini" <<INI
[$dsn]
Driver=SQLite3
Database=$root/db/main.db
Timeout=5000
INI
  fi
  export ODBCINI=$root/odbc.ini
  if [ ! -f "$root/Files/vantesium.ini" ]; then
    printf '%s\n%s\n%s\n' "${LUG_DB_USER:-lug}" "${LUG_DB_PASSWORD:-lug}" "$dsn" |
      "$ini_tool" "$root/Files/vantesium.ini" -
  fi
}

# fill_calendar ROOT FROM TO: the days FROM..TO (YYYY-MM-DD) in the system
# calendar ZTAZENTRAL.Zta133Bak with their weekday (1 = Monday); days that
# are there already are kept.
fill_calendar() {
  sqlite3 "$1/db/ZTAZENTRAL.db" <<SQL
WITH RECURSIVE d(x) AS (SELECT '$2' UNION ALL
                        SELECT date(x, '+1 day') FROM d WHERE x < '$3')
INSERT INTO Zta133Bak (BakDtm, BakWtg)
SELECT x, (CAST(strftime('%w', x) AS INTEGER) + 6) % 7 + 1 FROM d
 WHERE NOT EXISTS (SELECT 1 FROM Zta133Bak k WHERE k.BakDtm = d.x);
SQL
}

# client_sql ROOT FILE...: runs SQL on the client schema MANDANT1 with
# ZTAZENTRAL attached (the calendar is read by some set-up statements).
client_sql() {
  local root=$1
  shift
  { echo "ATTACH DATABASE '$root/db/ZTAZENTRAL.db' AS ZTAZENTRAL;"; cat "$@"; } |
    sqlite3 "$root/db/MANDANT1.db"
}

# schema_sql ROOT SCHEMA: runs the SQL of standard input, whose tables are
# named with their schema (SCHEMA.table, ZTAZENTRAL.table) as on SQL
# Server, on the client's file and ZTAZENTRAL, in one transaction.
schema_sql() {
  { echo "ATTACH DATABASE '$1/db/$2.db' AS $2;"
    echo "ATTACH DATABASE '$1/db/ZTAZENTRAL.db' AS ZTAZENTRAL;"
    echo "BEGIN;"; cat; echo "COMMIT;"; } | sqlite3 -bail :memory:
}
