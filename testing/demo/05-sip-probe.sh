#!/usr/bin/env bash
# The demo: a local kamailio on 127.0.0.1, and sip_probe registering account 1001 with digest,
# sending an OPTIONS and a MESSAGE, printing each event.
#   testing/demo/05-sip-probe.sh <build dir>
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: testing/demo/05-sip-probe.sh <build dir>}" && pwd)
probe="$build/examples/sip_probe/sip_probe"
[ -x "$probe" ] || { echo "demo: $probe not built" >&2; exit 1; }

work=$(mktemp -d /tmp/softphone-demo.XXXXXX)
chmod 777 "$work"
kamailio_pid=""
cleanup() {
  if [ -n "$kamailio_pid" ]; then kill "$kamailio_pid" 2>/dev/null || true; wait "$kamailio_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

udp_port_in_use() { # port
  awk -v hex="$(printf ':%04X' "$1")" 'NR > 1 && index($2, hex) { found = 1 } END { exit !found }' /proc/net/udp
}
port=""
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 40000))
  if ! udp_port_in_use "$candidate"; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "demo: no free UDP port" >&2; exit 1; }

sed -e "s/@PORT@/$port/g" -e "s/@EXTRA_MODPARAMS@//" "$top/testing/kamailio/registrar.cfg" > "$work/kamailio.cfg"
mkdir -p "$work/run" && chmod 777 "$work/run"
as_user=()
[ "$(id -u)" = 0 ] && as_user=(-u nobody -g nogroup)
kamailio -f "$work/kamailio.cfg" -DD -E -Y "$work/run" -P "$work/run/kamailio.pid" -w "$work" -m 64 -M 8 \
  "${as_user[@]}" > "$work/kamailio.log" 2>&1 &
kamailio_pid=$!
for _ in $(seq 100); do udp_port_in_use "$port" && break; sleep 0.1; done
udp_port_in_use "$port" || { echo "demo: kamailio did not start:" >&2; cat "$work/kamailio.log" >&2; exit 1; }
echo "demo: kamailio listening on 127.0.0.1:$port (pid $kamailio_pid)"

# The account's password travels in the environment, never on a command line.
SIP_PROBE_PASSWORD=${SIP_PROBE_PASSWORD:-pw1001} timeout 30 "$probe" --registrar "127.0.0.1:$port" --user 1001 \
  --local 127.0.0.1
