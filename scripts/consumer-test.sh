#!/usr/bin/env bash
# Builds the programs of examples/ as a project of its own on the client stack, and runs them:
#   1. on the dev build installed into PREFIX (find_package), with no C++ standard set; as the dev
#      build's libraries are instrumented, with its compiler and sanitizers;
#   2. on the source tree (add_subdirectory), in Release with the default compiler and C++20 with
#      the compiler's extensions (CMake's default), which builds the stack without its tests;
#   3. on the source tree with the frame codec alone (the TREVALON_ parts off), with every package
#      but OpenSSL and fmt hidden, so that a part that needs another package fails to configure, and
#      no pkg-config module but OpenSSL's looked for;
#   4. every installed header compiled in -std=gnu++20 and in -std=c++20 with -Wall -Wextra
#      -Werror.
# list_devices lists an application of the dev build's local network, which this script starts
# and stops, and must print the devices that the network's own listing shows.
#   bash scripts/consumer-test.sh PREFIX WORK_DIR
# PREFIX holds `cmake --install build/dev`; WORK_DIR is an empty folder for the builds. TREVALON_JOBS
# (default: every core) is how many compilers go at once.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath "$1")
work=$(realpath "$2")
jobs=${TREVALON_JOBS:-$(nproc)}
localnet=build/dev/testing/network/vornakel-localnet

fail() {
  echo "consumer-test: $*" >&2
  exit 1
}

# configure NAME ARGS...: the examples configured into $work/NAME.
configure() {
  local name=$1
  shift
  cmake -S examples -B "$work/$name" -G Ninja --no-warn-unused-cli "$@" >"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log" >&2; fail "examples ($name) do not configure"; }
}
build() {
  cmake --build "$work/$1" -j "$jobs" >>"$work/$1.log" 2>&1 ||
    { cat "$work/$1.log" >&2; fail "examples ($1) do not build"; }
}

# The local network with one application of three devices.
localnet_pid=
stop_localnet() {
  if [ -n "$localnet_pid" ]; then
    kill -TERM "$localnet_pid" 2>/dev/null || true
    wait "$localnet_pid" 2>/dev/null || true
  fi
}
trap stop_localnet EXIT
app=consumer-app
key=$(openssl rand -hex 24)
(umask 077 && printf '{"applications": [{"app_id": "%s", "access_key": "%s", "devices": 3}]}\n' \
  "$app" "$key" >"$work/seeds.json")
"$localnet" --seeds "$work/seeds.json" --state-dir "$work/localnet" >"$work/localnet.out" \
  2>"$work/localnet.log" &
localnet_pid=$!
for _ in $(seq 300); do
  grep -q '^READY$' "$work/localnet.out" 2>/dev/null && break
  kill -0 "$localnet_pid" 2>/dev/null || { cat "$work/localnet.log" >&2; fail "no local network"; }
  sleep 0.1
done
grep -q '^READY$' "$work/localnet.out" || fail "the local network did not start"
discovery=$(sed -n 's/^DISCOVERY_ADDRESS=//p' "$work/localnet.out")
ca_file=$(sed -n 's/^CA_FILE=//p' "$work/localnet.out")
# DEV_ID and DEV_EUI of each device, below the listing's two heading lines.
VORNAKEL_ACCESS_KEY=$key "$localnet" --list --discovery-server "$discovery" --ca "$ca_file" \
  --app-id "$app" | awk 'NR > 2 { print $1, $2 }' >"$work/devices.expected"
[ "$(wc -l <"$work/devices.expected")" = 3 ] || fail "the local network does not list 3 devices"

# run NAME: both programs of the build NAME.
run() {
  "$work/$1/check_uplink" >"$work/$1.uplink" ||
    fail "check_uplink ($1) failed: $(cat "$work/$1.uplink")"
  grep -qx '49BE7DF1 FCnt 2: MIC valid, payload "test"' "$work/$1.uplink" ||
    fail "check_uplink ($1) printed: $(cat "$work/$1.uplink")"
  APP_ACCESS_KEY=$key "$work/$1/list_devices" "$discovery" "$ca_file" "$app" >"$work/$1.devices" ||
    fail "list_devices ($1) failed"
  diff -u "$work/devices.expected" "$work/$1.devices" ||
    fail "list_devices ($1) does not list the local network's devices"
}

# The install holds the client stack alone: no library of the tests, their fixtures or the command.
if find "$prefix/lib" -name 'libtrevalon_*' | grep -E '/libtrevalon_(testing|main|api_pb)'; then
  fail "the install holds the libraries above, which are not the client stack's"
fi

echo "-- examples on the installed dev build (find_package, no C++ standard set)"
sanitizers="-fsanitize=address,undefined"
configure installed -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$sanitizers -Wall -Wextra -Werror" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers"
grep -q "^trevalon_DIR:PATH=$prefix/" "$work/installed/CMakeCache.txt" ||
  fail "find_package did not find the installed trevalon"
build installed
run installed

echo "-- examples on the source tree (add_subdirectory, Release, C++20 with extensions)"
configure subdirectory -DCMAKE_BUILD_TYPE=Release -DTREVALON_SOURCE_DIR="$PWD" \
  -DCMAKE_CXX_STANDARD=20 -DBUILD_TESTING=ON
if [ -e "$work/subdirectory/trevalon/main" ] || [ -e "$work/subdirectory/trevalon/testing" ]; then
  fail "a project that adds trevalon also gets its command or its tests"
fi
build subdirectory
run subdirectory

echo "-- the frame codec alone (add_subdirectory, every package but OpenSSL and fmt hidden)"
hidden=()
for package in Threads nlohmann_json ZLIB CURL PahoMqttCpp GTest benchmark Protobuf gRPC; do
  hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
configure frame -DCMAKE_BUILD_TYPE=Release -DTREVALON_SOURCE_DIR="$PWD" -DTREVALON_CORE=OFF \
  -DTREVALON_API=OFF -DTREVALON_ACCOUNT=OFF -DTREVALON_APP_SDK=OFF "${hidden[@]}"
# pkg-config modules (gRPC's, protobuf's, RE2's, cpp-httplib's) and programs (protoc) are not
# package switches: the cache shows which were looked for. FindOpenSSL asks pkg-config for openssl.
if grep -E '^(__pkg_config_arguments_|PROTOC:|GRPC_CPP_PLUGIN:)' "$work/frame/CMakeCache.txt" |
  grep -v -x '__pkg_config_arguments__OPENSSL:INTERNAL=QUIET;openssl'; then
  fail "the frame codec alone looked for the modules and programs above"
fi
build frame
"$work/frame/check_uplink" >/dev/null || fail "check_uplink (frame) failed"
[ ! -e "$work/frame/list_devices" ] || fail "the frame codec alone built the application client"

echo "-- every installed header in -std=gnu++20 and -std=c++20"
(cd "$prefix/include/trevalon" && find . -name '*.h' | sed 's|^\./||' | LC_ALL=C sort |
  sed 's|.*|#include "&"|') >"$work/headers.cc"
[ "$(wc -l <"$work/headers.cc")" -gt 100 ] || fail "the install holds too few headers"
# Both at once: each is one long compiler run.
declare -A header_check
for std in gnu++20 c++20; do
  "${CXX:-c++}" -std=$std -Wall -Wextra -Werror -fsyntax-only -I "$prefix/include/trevalon" \
    "$work/headers.cc" &
  header_check[$std]=$!
done
for std in gnu++20 c++20; do
  wait "${header_check[$std]}" || fail "the installed headers do not compile in -std=$std"
done
