# Shared by the demo and the benchmark: an installation on the embedded
# engine. Source it from the repository root.

# create_installation ROOT DSN INI_TOOL: the folders of an installation
# under ROOT, the data source DSN (exported through ODBCINI) with the
# empty schema MANDANT1 and ZTAZENTRAL built from the fixtures, and a
# configuration file naming DSN, enciphered with LUG_INI_KEY.
create_installation() {
  local root=$1 dsn=$2 ini_tool=$3
  mkdir -p "$root/work" "$root/Files" "$root/Vantesium_php/log" "$root/db"
  sqlite3 "$root/db/main.db" < db/sqlite/main.sql >/dev/null
  sqlite3 "$root/db/MANDANT1.db" < db/sqlite/client.sql
  sqlite3 "$root/db/ZTAZENTRAL.db" < db/sqlite/central.sql
  cat > "$root/odbc.ini" <<INI
[$dsn]
Driver=SQLite3
Database=$root/db/main.db
Timeout=5000
INI
  export ODBCINI=$root/odbc.ini
  printf '%s\n%s\n%s\n' lug lug "$dsn" | "$ini_tool" "$root/Files/vantesium.ini" -
}

# client_sql ROOT FILE...: runs SQL on the client schema with ZTAZENTRAL
# attached (the calendar is read by some set-up statements).
client_sql() {
  local root=$1
  shift
  { echo "ATTACH DATABASE '$root/db/ZTAZENTRAL.db' AS ZTAZENTRAL;"; cat "$@"; } |
    sqlite3 "$root/db/MANDANT1.db"
}
