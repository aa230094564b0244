#!/usr/bin/env bash
# Formats every tracked C++ file in place with the .clang-format at the root of the tree.
#   tools/format.sh           rewrite the files
#   tools/format.sh --check   write nothing; list the files that would change, exit 1 if any
# The style file is tuned to clang-format 14, and other versions lay the same code out
# differently, so any other version is refused. CLANG_FORMAT names the binary to use.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
clang_format="${CLANG_FORMAT:-clang-format}"
required_major=14

usage()
{
    echo "usage: $0 [--check]" >&2
    exit 2
}

check=false
case "$#:${1:-}" in
    0:) ;;
    1:--check) check=true ;;
    *) usage ;;
esac

if ! command -v "$clang_format" > /dev/null; then
    echo "$0: $clang_format not found (set CLANG_FORMAT to a clang-format $required_major binary)" >&2
    exit 2
fi

version="$("$clang_format" --version)"
if [[ ! "$version" =~ version\ $required_major\. ]]; then
    echo "$0: needs clang-format $required_major, found: $version" >&2
    echo "$0: set CLANG_FORMAT to a clang-format $required_major binary" >&2
    exit 2
fi

cd "$root"
[[ -f .clang-format ]] || { echo "$0: no .clang-format in $root" >&2; exit 2; }

files=()
while IFS= read -r -d '' file; do
    [[ -f "$file" ]] && files+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')

# Without a style file clang-format would fall back to its own style; "none" makes that a no-op.
style=(--style=file --fallback-style=none)

if ! $check; then
    (( ${#files[@]} == 0 )) || "$clang_format" "${style[@]}" -i -- "${files[@]}"
    exit 0
fi

status=0
for file in "${files[@]}"; do
    if ! "$clang_format" "${style[@]}" -- "$file" | cmp -s - "$file"; then
        echo "$file"
        status=1
    fi
done
exit $status
