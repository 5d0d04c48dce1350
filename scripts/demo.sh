#!/usr/bin/env bash
# Shows a migration on the local Vornakel network: installs and builds what is missing, starts the
# network with two applications (the source with a few devices), runs `trevalon --all` from the
# source to the target and shows the devices of both applications before and after.
#
#   bash scripts/demo.sh [--verbose]     (--verbose also shows the command's debug lines)
#
# The build is TREVALON_DEMO_PRESET: profiled (the command built with GCC's profile feedback, in
# build/profiled by scripts/profiled-build.sh), or the preset release or dev; else the one already
# built (profiled, release, then dev), else profiled. TREVALON_DEMO_BUILD_DIR builds elsewhere than
# in build/<that name>. Only the processes this script starts are stopped at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/localnet.sh

verbose=0
for arg in "$@"; do
  case "$arg" in
    --verbose) verbose=1 ;;
    *) echo "usage: bash scripts/demo.sh [--verbose]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh

preset=${TREVALON_DEMO_PRESET:-}
if [ -z "$preset" ]; then
  preset=profiled
  for built in profiled release dev; do
    if [ -f "build/$built/build.ninja" ]; then
      preset=$built
      break
    fi
  done
fi
build_dir=${TREVALON_DEMO_BUILD_DIR:-build/$preset}
if [ ! -f "$build_dir/build.ninja" ]; then
  if [ "$preset" = profiled ]; then
    bash scripts/profiled-build.sh "$build_dir"
  else
    cmake --preset "$preset" -B "$build_dir" >/dev/null
  fi
fi
echo "== Building trevalon and the local network in $build_dir"
cmake --build "$build_dir" -j "$(nproc)" --target trevalon trevalon_testing_network_localnet \
  >"$build_dir/demo-build.log" 2>&1 || { cat "$build_dir/demo-build.log" >&2; exit 1; }
command=$build_dir/main/trevalon
localnet=$build_dir/testing/network/vornakel-localnet

source_app=demo-source
target_app=demo-target
echo "== Starting the local network"
localnet_start "$localnet" "$source_app" "$target_app" 4
sed 's/^vornakel-localnet: /   /' "$work/localnet.log"
echo "   discovery server $discovery, CA file $ca_file"

show() {
  VORNAKEL_ACCESS_KEY=$2 "$localnet" --list --discovery-server "$discovery" --ca "$ca_file" \
    --app-id "$1"
}

echo
echo "== Before"
show "$source_app" "$source_key"
show "$target_app" "$target_key"

echo
echo "== trevalon --source-app-id $source_app --target-app-id $target_app --all" \
  "--source-discovery-server $discovery --target-discovery-server $discovery --ca $ca_file"
echo "   (access keys in TREVALON_SOURCE_ACCESS_KEY and TREVALON_TARGET_ACCESS_KEY)"
status=0
TREVALON_SOURCE_ACCESS_KEY=$source_key TREVALON_TARGET_ACCESS_KEY=$target_key \
  "$command" --source-app-id "$source_app" --target-app-id "$target_app" --all \
  --source-discovery-server "$discovery" --target-discovery-server "$discovery" \
  --ca "$ca_file" >"$work/trevalon.out" || status=$?
if [ "$verbose" = 1 ]; then
  cat "$work/trevalon.out"
else
  # Debug lines, coloured or not, begin with the level word " DEBUG".
  grep -v -E $'^(\e\\[[0-9]+m)? DEBUG' "$work/trevalon.out" || true
fi
echo "   (exit status $status)"

echo
echo "== After"
show "$source_app" "$source_key"
show "$target_app" "$target_key"
exit "$status"
