#!/usr/bin/env bash
# Fails when a strong symbol (code, data, read-only data or zeroed data: T, D, R, B) is defined
# in more than one object file of the programs' static libraries (those built from src/), which is
# a link error or, worse, one variable silently shared by two programs. Inline and template code
# (W, V, u) may repeat. The test support libraries under tests/ are left out: a test links one of
# them, never both.
#
#   scripts/check_duplicate_symbols.sh [build folder]   (default: build-asan)
set -euo pipefail

build=${1:-build-asan}
if [[ ! -d $build ]]; then
    echo "check_duplicate_symbols: no build folder $build" >&2
    exit 2
fi
mapfile -t archives < <(find "$build/src" -name '*.a' 2>/dev/null | sort)
if (( ${#archives[@]} == 0 )); then
    echo "check_duplicate_symbols: no static library in $build" >&2
    exit 2
fi

# nm -A prints "archive:member:address type symbol"; each archive member lists a definition
# once. Mangled names keep overloads apart; the listing demangles them.
duplicates=$(nm -A --defined-only "${archives[@]}" 2>/dev/null |
    awk 'NF == 3 && $2 ~ /^[TDRB]$/ { sub(/:[0-9a-f]+$/, "", $1); print $3 "\t" $1 }' |
    sort |
    awk -F'\t' '
        function flush() { if (n > 1) printf "%s%s\n", last, where }
        $1 != last { flush(); last = $1; n = 0; where = "" }
        { n++; where = where "\n    " $2 }
        END { flush() }')

echo "check_duplicate_symbols: ${#archives[@]} static libraries in $build"
if [[ -z $duplicates ]]; then
    echo "check_duplicate_symbols: no symbol is defined twice"
    exit 0
fi
echo "check_duplicate_symbols: symbols defined more than once:"
while IFS= read -r line; do
    if [[ $line == "    "* ]]; then
        echo "$line"
    else
        readable=$(c++filt <<<"$line")
        if [[ $readable == "$line" ]]; then echo "  $line"; else echo "  $readable ($line)"; fi
    fi
done <<<"$duplicates"
exit 1
