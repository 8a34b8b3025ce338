#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Checks first and only calls apt-get when something is missing, so it is
# cheap on a prepared machine and complete on a fresh one.
set -euo pipefail

# chromium renders the transfer report in its browser test; dpkg-dev and
# file let the package build compute the package's run-time dependencies.
packages=(g++ cmake make pkg-config unixodbc unixodbc-dev libsqliteodbc sqlite3
          libsqlite3-dev googletest libgtest-dev nodejs time chromium dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm comes with some nodejs builds and as its own package with others.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# The SQLite3 ODBC driver must be registered under the name the DSNs use.
if ! grep -q '^\[SQLite3\]' /etc/odbcinst.ini 2>/dev/null; then
  echo "ODBC driver SQLite3 is not registered in /etc/odbcinst.ini" >&2
  exit 1
fi
