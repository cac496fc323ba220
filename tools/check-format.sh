#!/bin/sh
# Checks C++ files against the tree's .clang-format without changing them: names each file
# clang-format would change and how many lines, and exits 1 when there is any. With no
# arguments it checks every .cpp and .h git knows; otherwise the files given.
#   tools/check-format.sh                 the whole tree
#   tools/check-format.sh a.cpp b.h       those files
#   tools/check-format.sh --fix a.cpp     rewrites them in place instead
set -eu
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
fix=0
if [ "${1:-}" = "--fix" ]; then
    fix=1
    shift
fi
if [ $# -eq 0 ]; then
    set -- $(git ls-files '*.cpp' '*.h')
fi
bad=0
for file in "$@"; do
    if [ $fix -eq 1 ]; then
        "$format" --style=file -i "$file"
        continue
    fi
    lines=$("$format" --style=file "$file" | diff "$file" - | grep -c '^<' || true)
    if [ "$lines" -ne 0 ]; then
        echo "$file: $lines lines differ from .clang-format"
        bad=$((bad + 1))
    fi
done
if [ $bad -ne 0 ]; then
    echo "$bad files need formatting (tools/check-format.sh --fix FILE... rewrites them)"
    exit 1
fi
