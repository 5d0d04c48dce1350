#!/usr/bin/env bash
# Builds the trevalon command and the local network with GCC's profile feedback, optimised as in the
# release preset, so that GCC lays the command's code out hot and cold as a migration runs it:
#
#   bash scripts/profiled-build.sh [DIR]     (default build/profiled)
#
# DIR, if relative, is taken from the tree's root. First an instrumented build in DIR-training,
# then one migration of 1,000 devices on the local network trains it (the counts land in
# DIR-training/counts), then DIR is built with those counts; the command is DIR/main/trevalon.
# Every object of DIR is compiled again, since its counts are new. TREVALON_JOBS (default: every
# core) compilers run at once. The packages it needs are those of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/localnet.sh

if [ $# -gt 1 ]; then
  echo "usage: bash scripts/profiled-build.sh [DIR]" >&2
  exit 2
fi
dir=${1:-build/profiled}
training=$dir-training
jobs=${TREVALON_JOBS:-$(nproc)}
targets=(trevalon trevalon_testing_network_localnet)
mkdir -p "$training"
counts=$(cd "$training" && pwd)/counts

# build FOLDER clean|keep CMAKE-ARGS...: configures FOLDER and builds the two programs in it, after
# removing what it built before if asked to (a build with new counts).
build() {
  local folder=$1 clean=$2 log=$1/profiled-build.log
  shift 2
  mkdir -p "$folder"
  { cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
      -DTREVALON_BENCH=OFF "$@" &&
      if [ "$clean" = clean ]; then cmake --build "$folder" --target clean; fi &&
      cmake --build "$folder" -j "$jobs" --target "${targets[@]}"; } >"$log" 2>&1 ||
    { cat "$log" >&2; echo "profiled-build: the build in $folder failed" >&2; exit 1; }
}

echo "== Building the instrumented command in $training"
build "$training" keep -DTREVALON_PROFILE_GENERATE="$counts" -DTREVALON_PROFILE_USE=
rm -rf "$counts"

echo "== Training it: a migration of 1,000 devices on the local network"
# The network is instrumented too; its counts go elsewhere, so that only the command's use of the
# shared code is in the profile.
rm -rf "${counts%/*}/network-counts"
GCOV_PREFIX=${counts%/*}/network-counts \
  localnet_start "$training/testing/network/vornakel-localnet" training-source training-target 1000
TREVALON_SOURCE_ACCESS_KEY=$source_key TREVALON_TARGET_ACCESS_KEY=$target_key \
  "$training/main/trevalon" --source-app-id training-source --target-app-id training-target --all \
  --source-discovery-server "$discovery" --target-discovery-server "$discovery" --ca "$ca_file" \
  >"$work/trevalon.out" 2>&1 ||
  {
    tail -n 20 "$work/trevalon.out" >&2
    echo "profiled-build: the training run failed" >&2
    exit 1
  }
if [ -z "$(find "$counts" -name '*.gcda' -print -quit 2>/dev/null)" ]; then
  echo "profiled-build: the training run wrote no profile counts under $counts" >&2
  exit 1
fi
echo "   $(grep -c . "$work/trevalon.out") lines logged," \
  "$(find "$counts" -name '*.gcda' | wc -l) objects counted"
localnet_stop

echo "== Building the command with those counts in $dir"
build "$dir" clean -DTREVALON_PROFILE_USE="$counts" -DTREVALON_PROFILE_GENERATE=
echo "   $dir/main/trevalon, $dir/testing/network/vornakel-localnet"
