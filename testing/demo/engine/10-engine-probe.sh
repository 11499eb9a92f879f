#!/usr/bin/env bash
# The engine comes up on 127.0.0.1, a sipp UAC probes it with OPTIONS, the engine answers and
# shuts down.
set -euo pipefail
build=$(cd "${1:?usage: testing/demo/engine/10-engine-probe.sh <build dir>}" && pwd)
source "$(dirname "$0")/../common.bash"
port=$(free_port)
"$build/examples/engine_probe/engine_probe" "$port" 3 &
engine=$!
pids+=($engine)
sleep 1
if timeout 10 sipp -sf "$top/testing/sipp/spine/uac_options.xml" -i 127.0.0.1 -p "$(free_port)" -m 1 -nostdin \
     -timeout 5s -trace_msg -message_file "$work/sipp.msg" "127.0.0.1:$port" > "$work/sipp.out" 2>&1; then
  echo "sipp: OPTIONS answered:"
  grep -m1 -A4 "SIP/2.0 200" "$work/sipp.msg" | sed 's/^/  /'
else
  echo "sipp: the probe failed"; cat "$work/sipp.out"; kill "$engine"; exit 1
fi
wait "$engine"
