#!/usr/bin/env bash
# Installs what is missing, then checks the tree the way CI does:
#   1. formatting: clang-format over every .h and .cc file of the tree (the files that differ are
#      named);
#   2. the dev build: clang, sanitizers on, warnings as errors, the tests and the fuzz targets, one
#      build for all three and for clang-tidy's compile commands;
#   3. clang-tidy over every source and test the dev build compiles (scripts/tidy.sh), unless
#      TREVALON_TIDY=0: it starts once the build has made the headers it generates and runs at the
#      lowest priority beside the rest of the build, the tests and step 5, on the cores they leave
#      idle; its findings are shown at the end;
#   4. every test;
#   5. the fuzz targets, each run over its seed corpus in fuzz/corpus/<name>/ and then for a few
#      seconds more (TREVALON_FUZZ_SECONDS, default 5), and the install of the command and the
#      client stack;
#   6. the programs of examples/ built as a project of their own, on that install, on the source
#      tree and on the frame codec alone, and run (scripts/consumer-test.sh).
# TREVALON_JOBS (default: every core) is how many compilers, tests and clang-tidy runs go at once.
# A formatting difference or a clang-tidy finding fails the run at its end, after the other steps
# have run. Each step's time is printed when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/files.sh
bash scripts/install-deps.sh
jobs=${TREVALON_JOBS:-$(nproc)}
fuzz_seconds=${TREVALON_FUZZ_SECONDS:-5}

step_start=$SECONDS
step_done() {
  echo "-- $1 took $((SECONDS - step_start))s (${SECONDS}s in all)"
  step_start=$SECONDS
}

# clang-tidy runs in a process group of its own, which is stopped if this script ends before it.
tidy_pid=
tidy_log=
work=
cleanup() {
  if [ -n "$tidy_pid" ]; then kill -- "-$tidy_pid" 2>/dev/null || true; fi
  if [ -n "$tidy_log" ]; then rm -f "$tidy_log"; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

echo "== Formatting"
format_failed=0
unformatted=$(tree_files '*.h' '*.cc' | tr '\n' '\0' |
  xargs -0 -r -n 16 -P "$jobs" sh -c \
    'for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
  sort)
if [ -n "$unformatted" ]; then
  format_failed=1
  echo "test: these files differ from clang-format's layout (clang-format -i FILE):" >&2
  printf '  %s\n' $unformatted >&2
fi
step_done formatting

echo "== Build (dev preset)"
cmake --preset dev
# The sources that the build generates (protoc's headers, the embedded descriptors and roots) come
# first, so that clang-tidy can start on the compile commands while the rest is compiled.
mapfile -t generated < <(ninja -C build/dev -t targets all |
  sed -n 's/^\([^/][^:]*\.\(h\|cc\|inc\)\): CUSTOM_COMMAND$/\1/p')
if [ ${#generated[@]} -gt 0 ]; then
  cmake --build --preset dev -j "$jobs" --target "${generated[@]}"
fi
if [ "${TREVALON_TIDY:-1}" = 1 ]; then
  echo "-- clang-tidy starts beside the build and the tests; its findings follow the fuzz targets"
  tidy_log=$(mktemp "${TMPDIR:-/tmp}/trevalon-tidy-XXXXXX")
  set -m
  TREVALON_JOBS=$jobs nice -n 19 bash scripts/tidy.sh </dev/null >"$tidy_log" 2>&1 &
  tidy_pid=$!
  set +m
fi
cmake --build --preset dev -j "$jobs"
# Without the tests and benchmarks the command needs neither GoogleTest nor Google Benchmark: such
# a tree configures with both hidden, and the command's link names no library that only the tests
# build.
cmake -S . -B build/command -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTREVALON_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON --no-warn-unused-cli >/dev/null
if ninja -C build/command -t commands trevalon | tail -n 1 | grep -o -- '-ltrevalon[A-Za-z0-9_]*'; then
  echo "test: the command links the libraries above, which only a build with tests has" >&2
  exit 1
fi
if ninja -C build/command -t targets all | grep -o '^trevalon_testing_[A-Za-z0-9_]*' | sort -u |
  grep .; then
  echo "test: a build without tests has the test fixtures above" >&2
  exit 1
fi
step_done build

echo "== Tests"
ctest --preset dev -j "$jobs"
step_done tests

echo "== Fuzz targets"
# The fuzz targets are named trevalon_fuzz_<name>.
mapfile -t fuzzers < <(find build/dev -type f -perm -u+x -name 'trevalon_fuzz_*' | sort)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "test: there is no fuzz target" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/trevalon-fuzz-XXXXXX")
cmake --install build/dev --strip --prefix "$work/install" >/dev/null
test -x "$work/install/bin/trevalon" || { echo "test: trevalon was not installed" >&2; exit 1; }
test -f "$work/install/lib/cmake/trevalon/trevalonConfig.cmake" ||
  { echo "test: the client stack's package was not installed" >&2; exit 1; }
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
    work=
    exit 1
  }
  grep -E '^(stat::number_of_executed_units|Done)' "$work/$name.log" | sed 's/^/   /' || true
done
step_done "fuzz targets"

echo "== Consumer projects"
mkdir "$work/consumer"
bash scripts/consumer-test.sh "$work/install" "$work/consumer"
step_done "consumer projects"

tidy_failed=0
if [ -n "$tidy_pid" ]; then
  echo "== clang-tidy"
  wait "$tidy_pid" || tidy_failed=1
  tidy_pid=
  cat "$tidy_log"
  step_done "the rest of clang-tidy"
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
echo "== All checks passed (${SECONDS}s)"
