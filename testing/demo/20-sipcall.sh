#!/usr/bin/env bash
# The engine's demo: a local kamailio on 127.0.0.1, two sipcall hosts register (1001 and 1002),
# 1001 calls 1002, sends DTMF, holds, resumes and hangs up; both sides' events are printed.
#   testing/demo/20-sipcall.sh <build dir>
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: testing/demo/20-sipcall.sh <build dir>}" && pwd)
sipcall="$build/examples/sipcall/sipcall"
[ -x "$sipcall" ] || { echo "demo: $sipcall not built" >&2; exit 1; }

work=$(mktemp -d /tmp/softphone-demo.XXXXXX)
chmod 777 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
udp_port_in_use() { # port
  awk -v hex="$(printf ':%04X' "$1")" 'NR > 1 && index($2, hex) { found = 1 } END { exit !found }' /proc/net/udp
}

port=$(free_port)
sed -e "s/@PORT@/$port/g" -e "s/@EXTRA_MODPARAMS@//" "$top/testing/kamailio/registrar.cfg" > "$work/kamailio.cfg"
mkdir -p "$work/run" && chmod 777 "$work/run"
as_user=()
[ "$(id -u)" = 0 ] && as_user=(-u nobody -g nogroup)
kamailio -f "$work/kamailio.cfg" -DD -E -Y "$work/run" -P "$work/run/kamailio.pid" -w "$work" -m 64 -M 8 \
  "${as_user[@]}" > "$work/kamailio.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do udp_port_in_use "$port" && break; sleep 0.1; done
udp_port_in_use "$port" || { echo "demo: kamailio did not start:" >&2; cat "$work/kamailio.log" >&2; exit 1; }
echo "demo: kamailio listening on 127.0.0.1:$port"

# Passwords travel in the environment, never on a command line.
SIPCALL_PASSWORD=pw1002 timeout 40 "$sipcall" --server "127.0.0.1:$port" --user 1002 --answer --answer-after 1 \
  --sip-port "$(free_port)" > "$work/callee.out" 2>&1 &
callee=$!
pids+=($callee)
for _ in $(seq 100); do grep -qs "^registration 2 200" "$work/callee.out" && break; sleep 0.1; done

status=0
SIPCALL_PASSWORD=pw1001 timeout 40 "$sipcall" --server "127.0.0.1:$port" --user 1001 --call 1002 --dtmf 123# \
  --hold-after 2 --resume-after 3 --hangup-after 4 --sip-port "$(free_port)" > "$work/caller.out" 2>&1 || status=$?
wait "$callee" || status=$?
echo "-- caller 1001:"; sed 's/^/  /' "$work/caller.out"
echo "-- callee 1002:"; sed 's/^/  /' "$work/callee.out"
[ "$status" = 0 ] && echo "demo: call completed" || echo "demo: call failed ($status)"
exit "$status"
