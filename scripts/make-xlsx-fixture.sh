#!/usr/bin/env bash
# One-off tool, not run by CI: regenerates tests/data/libreoffice_sample.xlsx from its source
# tests/data/libreoffice_sample.fods with LibreOffice Calc, so the workbook reader is tested on a
# file a real office program wrote. Installs LibreOffice Calc when it is missing (needs root).
# Record the printed version in tests/data/README.md when the fixture changes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source_file="$root/tests/data/libreoffice_sample.fods"

if ! command -v soffice >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends libreoffice-calc-nogui ||
        apt-get install -y --no-install-recommends libreoffice-calc
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private profile, so no user setting changes the output.
soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
    --convert-to xlsx --outdir "$work" "$source_file"
cp "$work/libreoffice_sample.xlsx" "$root/tests/data/libreoffice_sample.xlsx"
soffice --version
echo "written: tests/data/libreoffice_sample.xlsx"
