#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages, and the test-only
# Node package that reads the LAS files back (npm ci in tests/curves/las_readback).
# Makes no apt or npm call at all when everything is already there.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ cmake ninja-build pkgconf
  # the faster linker (CMakeLists.txt uses it when present)
  lld
  # a clean clone on a machine that built before reuses its objects
  ccache
  qt6-base-dev
  libsqlite3-dev sqlite3
  libxlsxwriter-dev libzip-dev libexpat1-dev
  # the one outside reader the workbook tests check our workbooks with
  libreoffice-calc-nogui
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-arphic-ukai fonts-liberation2
  poppler-utils
  # Qt's own texts (standard buttons, file and print dialogs) in Chinese
  qt6-translations-l10n
  # the window tests: a real X server for one check of the shown windows, and a German locale
  # to prove number formatting ignores the process locale
  xvfb x11-utils xauth locales
  # trying the programs by hand on a virtual screen: clicks, keys and window queries
  xdotool
)
# The fuzz build (cmake -DFUZZ=ON) needs clang; asked for with --fuzz. The demo on a virtual
# screen (run.sh --screen) needs a window manager, so that windows get title bars and can be
# moved and closed, and a way to look at the screen (xwd, then netpbm's xwdtopnm and pnmtopng);
# asked for with --screen.
for option in "$@"; do
  case "$option" in
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --screen) packages+=(openbox x11-apps netpbm) ;;
    *) echo "install-deps: unknown option '$option' (--fuzz, --screen)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done
# The LAS tests run Node: any node and npm on the path will do, otherwise Debian's.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing packages: ${missing[*]}; run as root to install them" >&2
    exit 1
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# las-js for the LAS tests, exactly as locked; again only when node_modules is missing or
# older than the lock.
readback="$repo/tests/curves/las_readback"
if [[ ! -f "$readback/node_modules/.package-lock.json" ||
      "$readback/package-lock.json" -nt "$readback/node_modules/.package-lock.json" ]]; then
  echo "install-deps: npm ci in $readback"
  (cd "$readback" && npm ci --no-audit --no-fund)
fi
