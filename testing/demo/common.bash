# Sourced by the demo steps: a scratch folder, loopback ports, and a kamailio registrar, all
# cleaned up (processes stopped by pid) when the step exits.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/softphone-demo.XXXXXX)
# kamailio, running as nobody, reads its configuration here; only its run folder is writable by all.
chmod 755 "$work"
pids=()
# A prefix for every peer a step starts, such as (timeout 300): a bound on their lives should the
# step itself be killed where it cannot clean up.
bounded=()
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

# Starts kamailio on 127.0.0.1 and sets kamailio_port. Its users are 1001/pw1001 and 1002/pw1002,
# or, given the account-server simulator's database, that simulator's accounts; then, as the
# service's server does, the caller-ID prefixes 90, 50 and 30 come off a dialled number of 5 or 11
# digits before it is looked up.
start_kamailio() { # [accounts.db]
  kamailio_port=$(free_port)
  local users='    if ($au == "1001") $var(pw) = "pw1001";\n    if ($au == "1002") $var(pw) = "pw1002";'
  local strip="" defines=()
  if [ $# -gt 0 ]; then
    users="" defines=(-A WITH_ACCOUNTS_DB)
    strip='    if ($rU =~ "^(90|50|30)([0-9]{5}|[0-9]{11})$") strip(2);'
  fi
  sed -e "s/@ADDRESS@/127.0.0.1/g" -e "s/@PORT@/$kamailio_port/g" -e "s/@EXTRA_MODPARAMS@//" -e "s/@CHALLENGE_FLAGS@/0/" \
    -e "s/@USERS@/$users/" -e "s/@STRIP_PREFIXES@/$strip/" -e "s|@ACCOUNTS_DB@|${1:-}|g" \
    "$top/testing/kamailio/registrar.cfg" > "$work/kamailio.cfg"
  mkdir -p "$work/run" && chmod 777 "$work/run"
  local as_user=()
  [ "$(id -u)" = 0 ] && as_user=(-u nobody -g nogroup)
  "${bounded[@]}" kamailio -f "$work/kamailio.cfg" -DD -E -Y "$work/run" -P "$work/run/kamailio.pid" -w "$work" -m 64 -M 8 \
    "${defines[@]}" "${as_user[@]}" > "$work/kamailio.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do udp_port_in_use "$kamailio_port" && break; sleep 0.1; done
  udp_port_in_use "$kamailio_port" || { echo "demo: kamailio did not start:" >&2; cat "$work/kamailio.log" >&2; exit 1; }
  echo "demo: kamailio listening on 127.0.0.1:$kamailio_port"
}
