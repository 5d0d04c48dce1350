# Sourced by the scripts that run the command on a local network of their own (demo.sh,
# profiled-build.sh):
#
#   localnet_start BINARY SOURCE_APP TARGET_APP DEVICES
#
# makes a folder for the run ($work), fresh access keys for the two applications ($source_key and
# $target_key, kept in a file of the run and handed to the command through its environment, so that
# they never show in the process list), starts the network with DEVICES devices in the source and
# an empty target, and waits until it serves ($discovery, $ca_file; its log is $work/localnet.log).
# At the script's end, or at localnet_stop, the network is stopped and the folder removed; no other
# process is stopped.
localnet_pid=
work=

localnet_stop() {
  if [ -n "$localnet_pid" ]; then
    kill -TERM "$localnet_pid" 2>/dev/null || true
    wait "$localnet_pid" 2>/dev/null || true
  fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
  localnet_pid=
  work=
}

localnet_start() {
  local binary=$1 source_app=$2 target_app=$3 devices=$4 name
  name=$(basename "$0" .sh)
  work=$(mktemp -d "${TMPDIR:-/tmp}/trevalon-$name-XXXXXX")
  trap localnet_stop EXIT
  trap 'exit 130' INT TERM
  source_key=$(openssl rand -hex 24)
  target_key=$(openssl rand -hex 24)
  (
    umask 077
    cat >"$work/seeds.json" <<EOF
{"applications": [
  {"app_id": "$source_app", "access_key": "$source_key", "devices": $devices},
  {"app_id": "$target_app", "access_key": "$target_key"}
]}
EOF
  )
  "$binary" --seeds "$work/seeds.json" --state-dir "$work/localnet" \
    >"$work/localnet.out" 2>"$work/localnet.log" &
  localnet_pid=$!
  for _ in $(seq 600); do
    grep -q '^READY$' "$work/localnet.out" 2>/dev/null && break
    kill -0 "$localnet_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^READY$' "$work/localnet.out"; then
    cat "$work/localnet.log" >&2
    echo "$name: the local network did not start" >&2
    exit 1
  fi
  discovery=$(sed -n 's/^DISCOVERY_ADDRESS=//p' "$work/localnet.out")
  ca_file=$(sed -n 's/^CA_FILE=//p' "$work/localnet.out")
}
