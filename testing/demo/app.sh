#!/usr/bin/env bash
# The app's demo, all on 127.0.0.1, every process stopped by its pid at the end (also on Ctrl-C and
# on a failure):
#   - the account-server simulator with the demo account and the echo number's account;
#   - kamailio authenticating against the simulator's accounts table, the caller-ID prefixes off;
#   - the scrambling relay in front of it, the service's SIP server, on the same accounts;
#   - the echo number: sipcall answering in account scrambling mode, playing back what it hears;
#   - the softphone program, the demo account's call mode preset to direct, its engine on
#     127.0.0.1, its sound on the desktop's sound server (a silent virtual card without one).
# It prints the page's address and the demo account, and runs until Ctrl-C. With --check it drives
# one whole use of the app through the page in headless Chromium instead (testing/demo/app_check),
# the sound on a private PulseAudio server whose microphone plays speech, and exits with its result;
# its screenshots and sound files go to $DEMO_CHECK_DIR (kept) or the scratch folder (removed).
#   testing/demo/app.sh [--check] <build dir>
set -euo pipefail
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
build=$(cd "${1:?usage: testing/demo/app.sh [--check] <build dir>}" && pwd)
source "$(dirname "$0")/common.bash"
trap 'exit 130' INT
trap 'exit 143' TERM
# The check runs unattended (in a test too, whose time-out kills this script without a word).
[ "$check" = 0 ] || bounded=(timeout 300)

demo_number=13912345678
demo_password=demo2468
demo_balance=25.80
echo_number=12345
echo_password=echo1357

softphone="$build/app/softphone"
sipcall="$build/examples/sipcall/sipcall"
drive="$build/testing/demo_app_check"
programs=("$softphone" "$sipcall")
[ "$check" = 0 ] || programs+=("$drive")
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "demo: $program not built" >&2; exit 1; }
done

# Waits up to 10 s for the test to pass; on failure prints the log and ends the demo.
wait_for() { # what, log, test...
  local what=$1 log=$2; shift 2
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  echo "demo: $what did not start:" >&2
  cat "$log" >&2
  exit 1
}

start_account_server() {
  cat > "$work/seed.json" <<EOF
{"accounts": [{"zhanghao": "$demo_number", "mima": "$demo_password", "yue": "$demo_balance"},
              {"zhanghao": "$echo_number", "mima": "$echo_password", "yue": "0"}]}
EOF
  "${bounded[@]}" python3 -B "$top/testing/account_server/account_server.py" --state "$work/accounts" \
    --seed "$work/seed.json" > "$work/account-server.log" 2>&1 &
  pids+=($!)
  wait_for "the account server" "$work/account-server.log" test -s "$work/accounts/port"
  account_server="http://127.0.0.1:$(cat "$work/accounts/port")/"
  echo "demo: account server at $account_server"
}

start_relay() {
  relay_port=$(free_port)
  "${bounded[@]}" python3 -B "$top/testing/scramble_relay/scramble_relay.py" --listen "127.0.0.1:$relay_port" \
    --upstream "127.0.0.1:$kamailio_port" --mode account --accounts-db "$work/accounts/accounts.db" \
    > "$work/relay.log" 2>&1 &
  pids+=($!)
  wait_for "the scrambling relay" "$work/relay.log" udp_port_in_use "$relay_port"
  echo "demo: scrambling relay (the SIP server) on 127.0.0.1:$relay_port"
}

# Answers every call until the demo ends; the password travels in the environment.
start_echo() {
  SIPCALL_PASSWORD=$echo_password "${bounded[@]}" "$sipcall" --server "127.0.0.1:$relay_port" \
    --user "$echo_number" --answer --echo --calls 65535 --timeout 65535 --scramble account --local 127.0.0.1 \
    --sip-port "$(free_port)" > "$work/echo.log" 2>&1 &
  pids+=($!)
  wait_for "the echo number" "$work/echo.log" grep -qs "^registration 2 200" "$work/echo.log"
  echo "demo: echo number $echo_number registered"
}

sound_server_answers() { pactl info > /dev/null 2>&1; }

# A private sound server for the check: the app plays into the sink "speaker" and hears the
# monitor of the sink "microphone", into which the check plays speech.
start_sound_server() {
  mkdir -p "$work/pulse/run" "$work/pulse/home"
  chmod 700 "$work/pulse/run" "$work/pulse/home"
  XDG_RUNTIME_DIR="$work/pulse/run" HOME="$work/pulse/home" "${bounded[@]}" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
    -L "module-null-sink sink_name=speaker rate=16000 channels=1" \
    -L "module-null-sink sink_name=microphone rate=16000 channels=1" > "$work/pulse.log" 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$work/pulse/native"
  wait_for "the sound server" "$work/pulse.log" sound_server_answers
  pactl set-default-sink speaker
  pactl set-default-source microphone.monitor
}

# The settings and user defaults of the app as a subscriber's phone has them for the demo: the
# service's servers on this machine, and the saved account record of the demo account with direct
# calls, the caller ID shown and key tones on (off for the check, which listens to the speaker for
# the echo alone).
start_softphone() {
  local key_tones=true
  [ "$check" = 0 ] || key_tones=false
  mkdir -p "$work/app/config/kavoro" "$work/app/documents"
  cat > "$work/app/settings.json" <<EOF
{"normalBaseURL": "$account_server", "testBaseURL": "${account_server}QVN60/", "shopPageURL": "${account_server}shop/",
 "sipServerAddress": "127.0.0.1", "sipServerPort": "$relay_port",
 "engine.localAddress": "127.0.0.1", "engine.reachabilityProbeAddress": "127.0.0.1",
 "reachabilityProbeHost": "127.0.0.1", "app.documentsPath": "$work/app/documents",
 "addressbook.path": "$work/app/contacts.vcf"}
EOF
  cat > "$work/app/config/kavoro/defaults.json" <<EOF
{"zizao": {"userName": "$demo_number", "jizhu": false, "touchuan": "1", "sound": $key_tones, "defCall": 1}}
EOF
  # The app's folders are the demo's own. No Secret Service: the password stays in the program's
  # memory, none of it left behind. The desktop sound server's cookie stays where it is.
  local cookie=${XDG_CONFIG_HOME:-${HOME:-/nonexistent}/.config}/pulse/cookie sound=()
  [ -r "$cookie" ] && sound=(PULSE_COOKIE="$cookie")
  "${bounded[@]}" env "${sound[@]}" SOFTPHONE_SETTINGS="$work/app/settings.json" XDG_CONFIG_HOME="$work/app/config" \
    XDG_DATA_HOME="$work/app/data" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$softphone" \
    > "$work/softphone.log" 2>&1 &
  softphone_pid=$!
  pids+=($softphone_pid)
  wait_for "the softphone" "$work/softphone.log" grep -qs "in a browser" "$work/softphone.log"
  page=$(grep -o 'http://127\.0\.0\.1:[0-9]*/[0-9a-f]*/' "$work/softphone.log" | head -1)
}

start_account_server
start_kamailio "$work/accounts/accounts.db"
start_relay
start_echo
if [ "$check" = 1 ]; then start_sound_server; fi
start_softphone

if [ "$check" = 1 ]; then
  status=0
  DEMO_PASSWORD=$demo_password "$drive" --page "$page" --number "$demo_number" --echo-number "$echo_number" \
    --work "${DEMO_CHECK_DIR:-$work/check}" || status=$?
  [ "$status" = 0 ] || { echo "-- softphone:"; cat "$work/softphone.log"; echo "-- echo:"; cat "$work/echo.log"; }
  exit "$status"
fi

# The program says so before its address when no sound server answers.
grep -q "no sound server" "$work/softphone.log" &&
  echo "demo: no sound server here: the call connects, but nothing is heard"
cat <<EOF

The softphone runs. Open its page in a browser on this machine:

    $page

Log in as $demo_number with the password $demo_password, dial $echo_number on the dial pad and
press the call key, the one with the handset: you hear what you say a second later. Hang up with
结束通话.
Ctrl-C ends the demo.
EOF
wait "$softphone_pid"
