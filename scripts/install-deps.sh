#!/usr/bin/env bash
# install-deps.sh TARGET: installs the Debian packages that TARGET needs.
# Checks first and only calls apt-get when something is missing, so it is
# cheap on a prepared machine and complete on a fresh one; it never pulls
# in recommended packages.
#
#   build    compilers, CMake and the libraries the three programs link
#            (unixODBC, Nettle) and the SQLite3 ODBC driver they run on here
#   demo     build + the sqlite3 shell that scripts/demo.sh builds the demo
#            databases with
#   test     demo + what the test suite builds and calls: the SQLite library
#            and GoogleTest, Node.js and npm (the T-SQL checker), time,
#            chromium (the report's browser test), dpkg-dev, file and
#            lintian (the package build and its check) and groff (the
#            manual page check)
#   package  build + dpkg-dev and file (CPack's dependency computation)
#            and lintian (the package's check)
#   bench    demo + time (run time and peak memory), python3 (the floor)
#            and chromium (the report's open time)
set -euo pipefail

usage() {
  echo "usage: $0 build|demo|test|package|bench" >&2
  exit 2
}
[ $# -eq 1 ] || usage

build=(g++ cmake make pkg-config unixodbc unixodbc-dev libsqliteodbc nettle-dev)
demo=("${build[@]}" sqlite3)
case "$1" in
  build) packages=("${build[@]}") ;;
  demo) packages=("${demo[@]}") ;;
  test) packages=("${demo[@]}" libsqlite3-dev googletest libgtest-dev nodejs npm time chromium
                  dpkg-dev file lintian groff-base) ;;
  package) packages=("${build[@]}" dpkg-dev file lintian) ;;
  bench) packages=("${demo[@]}" time python3 chromium) ;;
  *) usage ;;
esac

missing=()
for p in "${packages[@]}"; do
  if [ "$p" = npm ]; then
    # Some nodejs builds carry npm themselves; others need Debian's package.
    command -v npm >/dev/null 2>&1 && continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing for $1: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The SQLite3 ODBC driver must be registered under the name the DSNs use.
if ! grep -q '^\[SQLite3\]' /etc/odbcinst.ini 2>/dev/null; then
  echo "ODBC driver SQLite3 is not registered in /etc/odbcinst.ini" >&2
  exit 1
fi
