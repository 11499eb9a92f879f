#!/usr/bin/env bash
# The engine's demo: a local kamailio on 127.0.0.1, two sipcall hosts register (1001 and 1002),
# 1001 calls 1002, sends DTMF, holds, resumes and hangs up; both sides' events are printed. Each
# plays a tone of its own as the microphone (1001 600 Hz, 1002 1000 Hz) and records what it
# hears; sox's figures of both recordings follow: each holds the other side's tone.
#   testing/demo/engine/20-sipcall.sh <build dir>
set -euo pipefail
build=$(cd "${1:?usage: testing/demo/engine/20-sipcall.sh <build dir>}" && pwd)
source "$(dirname "$0")/../common.bash"
sipcall="$build/examples/sipcall/sipcall"
[ -x "$sipcall" ] || { echo "demo: $sipcall not built" >&2; exit 1; }
start_kamailio
sox -n -r 16000 -b 16 -c 1 "$work/tone_1001.wav" synth 3 sine 600 vol 0.5
sox -n -r 16000 -b 16 -c 1 "$work/tone_1002.wav" synth 3 sine 1000 vol 0.5

# Passwords travel in the environment, never on a command line.
SIPCALL_PASSWORD=pw1002 timeout 40 "$sipcall" --server "127.0.0.1:$kamailio_port" --user 1002 --answer --answer-after 1 \
  --play "$work/tone_1002.wav" --record "$work/heard_1002.wav" --local 127.0.0.1 --sip-port "$(free_port)" > "$work/callee.out" 2>&1 &
callee=$!
pids+=($callee)
for _ in $(seq 100); do grep -qs "^registration 2 200" "$work/callee.out" && break; sleep 0.1; done

status=0
SIPCALL_PASSWORD=pw1001 timeout 40 "$sipcall" --server "127.0.0.1:$kamailio_port" --user 1001 --call 1002 --dtmf 123# \
  --hold-after 2 --resume-after 3 --hangup-after 4 \
  --play "$work/tone_1001.wav" --record "$work/heard_1001.wav" --local 127.0.0.1 --sip-port "$(free_port)" > "$work/caller.out" 2>&1 || status=$?
wait "$callee" || status=$?
echo "-- caller 1001:"; sed 's/^/  /' "$work/caller.out"
echo "-- callee 1002:"; sed 's/^/  /' "$work/callee.out"
# The first second and a half of the call, before the hold.
for user in 1001 1002; do
  echo "-- heard by $user (sox stat, 0.3 s to 1.8 s):"
  sox "$work/heard_$user.wav" -n trim 0.3 1.5 stat 2>&1 | grep -E "RMS +amplitude|Rough +frequency" | sed 's/^/  /' || true
done
[ "$status" = 0 ] && echo "demo: call completed" || echo "demo: call failed ($status)"
exit "$status"
