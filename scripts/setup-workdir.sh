#!/usr/bin/env bash
# Sets up a working folder for the programs: Save/ and Data/, and the database file when it is
# missing. An existing file is never changed.
set -euo pipefail
dir=${1:?usage: setup-workdir.sh <folder>}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir/Save" "$dir/Data"
db="$dir/Data/GammaDecodeData.db"
if [[ ! -e "$db" ]]; then
  tmp="$db.new.$$"
  trap 'rm -f "$tmp"' EXIT
  sqlite3 "$tmp" < "$here/GammaDecodeData.sql"
  mv -n "$tmp" "$db"
fi
