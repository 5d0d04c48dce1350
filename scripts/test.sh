#!/usr/bin/env bash
# Installs what is missing, then checks the tree the way CI does:
#   1. formatting: clang-format over every tracked .h and .cc file (the files that differ are named);
#   2. the dev build (sanitizers on, warnings as errors) and every test;
#   3. clang-tidy over every source and test the dev build compiles (scripts/tidy.sh), unless
#      TREVALON_TIDY=0: it starts once the dev build is built and runs at the lowest priority beside
#      the tests and step 4, on the cores they leave idle; its findings are shown at the end;
#   4. the fuzz targets, built with clang in build/fuzz, each run over its seed corpus in
#      fuzz/corpus/<name>/ and then for a few seconds more (TREVALON_FUZZ_SECONDS, default 5).
# A formatting difference or a clang-tidy finding fails the run at its end, after the other steps
# have run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${TREVALON_JOBS:-$(nproc)}
fuzz_seconds=${TREVALON_FUZZ_SECONDS:-5}

# clang-tidy runs in a process group of its own, which is stopped if this script ends before it.
tidy_pid=
tidy_log=
stop_tidy() {
  if [ -n "$tidy_pid" ]; then kill -- "-$tidy_pid" 2>/dev/null || true; fi
  if [ -n "$tidy_log" ]; then rm -f "$tidy_log"; fi
}
trap stop_tidy EXIT

echo "== Formatting"
format_failed=0
unformatted=$(git ls-files -z -- '*.h' '*.cc' |
  xargs -0 -r -n 16 -P "$jobs" sh -c \
    'for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
  sort)
if [ -n "$unformatted" ]; then
  format_failed=1
  echo "test: these files differ from clang-format's layout (clang-format -i FILE):" >&2
  printf '  %s\n' $unformatted >&2
fi

echo "== Build and tests (dev preset)"
cmake --preset dev
cmake --build --preset dev -j "$jobs"
if [ "${TREVALON_TIDY:-1}" = 1 ]; then
  echo "-- clang-tidy starts beside the tests; its findings follow the fuzz targets"
  tidy_log=$(mktemp "${TMPDIR:-/tmp}/trevalon-tidy-XXXXXX")
  set -m
  TREVALON_JOBS=$jobs nice -n 19 bash scripts/tidy.sh </dev/null >"$tidy_log" 2>&1 &
  tidy_pid=$!
  set +m
fi
ctest --preset dev -j "$jobs"

echo "== Fuzz targets (clang)"
# Without the tests and benchmarks, GoogleTest and Google Benchmark must not even be looked for.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTREVALON_FUZZ=ON -DTREVALON_SANITIZE=ON -DTREVALON_WERROR=ON \
  -DBUILD_TESTING=OFF -DTREVALON_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON --no-warn-unused-cli >/dev/null
# The fuzz targets are named trevalon_fuzz_<name>; the command is built too, so that every change
# is also compiled with clang.
mapfile -t fuzz_targets < <(cmake --build build/fuzz -- -t targets all |
  sed -n 's/^\(trevalon_fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ ${#fuzz_targets[@]} -eq 0 ]; then
  echo "test: there is no fuzz target" >&2
  exit 1
fi
cmake --build build/fuzz -j "$jobs" --target trevalon "${fuzz_targets[@]}"
fuzzers=()
for target in "${fuzz_targets[@]}"; do
  fuzzers+=("$(find build/fuzz -type f -perm -u+x -name "$target" | head -n 1)")
done
work=$(mktemp -d "${TMPDIR:-/tmp}/trevalon-fuzz-XXXXXX")
trap 'rm -rf "$work"; stop_tidy' EXIT
cmake --install build/fuzz --strip --prefix "$work/install" >/dev/null
test -x "$work/install/bin/trevalon" || { echo "test: trevalon was not installed" >&2; exit 1; }
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  name=${name#trevalon_fuzz_}
  corpus=fuzz/corpus/$name
  if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
    echo "test: fuzz target $name has no seed corpus in $corpus/" >&2
    exit 1
  fi
  echo "-- $name: $(ls "$corpus" | wc -l) seeds, then ${fuzz_seconds}s"
  # New inputs go to a scratch folder, never into the committed corpus.
  mkdir -p "$work/$name"
  "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$work/$name-" -print_final_stats=1 "$work/$name" "$corpus" \
    >"$work/$name.log" 2>&1 || {
    cat "$work/$name.log" >&2
    echo "test: fuzz target $name failed; the failing input is in $work (kept)" >&2
    trap stop_tidy EXIT
    exit 1
  }
  grep -E '^(stat::number_of_executed_units|Done)' "$work/$name.log" | sed 's/^/   /' || true
done

tidy_failed=0
if [ -n "$tidy_pid" ]; then
  echo "== clang-tidy"
  wait "$tidy_pid" || tidy_failed=1
  tidy_pid=
  cat "$tidy_log"
fi

if [ "$format_failed" = 1 ]; then
  echo "test: formatting differs (see the list above)" >&2
fi
if [ "$tidy_failed" = 1 ]; then
  echo "test: clang-tidy has findings (see its step above)" >&2
fi
if [ "$format_failed" = 1 ] || [ "$tidy_failed" = 1 ]; then
  exit 1
fi
echo "== All checks passed"
