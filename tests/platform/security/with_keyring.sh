#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked GNOME keyring as its Secret
# Service, under a throwaway HOME. The keyring daemon is stopped by its pid afterwards.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/keyring-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
exec_in_session() {
  export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  printf 'throwaway' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$home/keyring.log" 2>&1 &
  daemon=$!
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then echo "keyring did not start" >&2; cat "$home/keyring.log" >&2; kill "$daemon"; exit 1; fi
    sleep 0.05
  done
  status=0
  SOFTPHONE_KEYRING=1 "$@" || status=$?
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  exit "$status"
}
if [ "${1:-}" = "--inside" ]; then
  shift
  exec_in_session "$@"
fi
dbus-run-session -- "$0" --inside "$@"
