#!/usr/bin/env bash
# The demo: a local kamailio on 127.0.0.1, and sip_probe registering account 1001 with digest,
# sending an OPTIONS and a MESSAGE, printing each event.
#   testing/demo/engine/05-sip-probe.sh <build dir>
set -euo pipefail
build=$(cd "${1:?usage: testing/demo/engine/05-sip-probe.sh <build dir>}" && pwd)
source "$(dirname "$0")/../common.bash"
probe="$build/examples/sip_probe/sip_probe"
[ -x "$probe" ] || { echo "demo: $probe not built" >&2; exit 1; }
start_kamailio

# The account's password travels in the environment, never on a command line.
SIP_PROBE_PASSWORD=${SIP_PROBE_PASSWORD:-pw1001} timeout 30 "$probe" --registrar "127.0.0.1:$kamailio_port" --user 1001 \
  --local 127.0.0.1
