#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (every finding is an error) over the .cc files of
# the tree that the dev build compiles, sources and tests, or over the .cc files named:
#   bash scripts/tidy.sh [FILE.cc...]
# It reads build/dev/compile_commands.json, and the dev build must have made the headers it
# generates (protoc's, the embedded descriptors). The static analyzer's checks (clang-analyzer-*)
# run over the sources, not over the tests (*_test.cc), where they took two thirds of the time and
# the sources' own code is analysed already; every other check runs over both. Files are checked
# TREVALON_JOBS (default: every core) at a time; the findings of each file are printed together,
# and the run fails if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/files.sh
jobs=${TREVALON_JOBS:-$(nproc)}
db=build/dev/compile_commands.json
if [ ! -f "$db" ]; then
  echo "tidy: $db is missing; configure and build the dev preset first" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  # Generated sources are under build/ and not the tree's; the benchmarks are not part of the dev
  # build, so they have no compile command there.
  mapfile -t files < <(comm -12 <(tree_files '*.cc' | sort) \
    <(sed -n "s|^ *\"file\": \"$PWD/\(.*\)\",\{0,1\}$|\1|p" "$db" | sort))
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no file to check" >&2
  exit 1
fi

# Findings in headers count only for the tree's own headers: not for those generated under build/,
# nor for the system's. The folders are the tracked ones that hold headers.
folders=$(tree_files '*.h' | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u | paste -sd '|')
root=$(printf '%s' "$PWD" | sed 's/[][\.*^$+?(){}|]/\\&/g')
header_filter="^$root/($folders)/"

echo "tidy: ${#files[@]} files, $jobs at a time"
printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$jobs" sh -c '
  filter=$0 file=$1
  case "$file" in
    *_test.cc) set -- "--checks=-clang-analyzer-*" ;;
    *) set -- ;;
  esac
  out=$(clang-tidy -p build/dev --quiet --header-filter="$filter" "$@" "$file" 2>&1) && exit 0
  printf "%s\n" "$out" | grep -v "^[0-9]* warnings\{0,1\} \(and [0-9]* errors\{0,1\} \)\{0,1\}generated\.$"
  exit 1' "$header_filter" || {
  echo "tidy: clang-tidy found the faults above (${SECONDS}s)" >&2
  exit 1
}
echo "tidy: clean (${SECONDS}s)"
