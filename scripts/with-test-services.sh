#!/usr/bin/env bash
# Runs a command with what the tests need around it: an X server (Xvfb),
# a private D-Bus session and an unlocked gnome-keyring serving the Secret Service.
# Usage: scripts/with-test-services.sh COMMAND [ARGS...]
set -euo pipefail
if [ -z "${AIDRA_SERVICES_UP:-}" ]; then
  export AIDRA_SERVICES_UP=1
  exec dbus-run-session -- "$0" "$@"
fi
runtime=$(mktemp -d /tmp/aidra-test-XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export HOME_FOR_TESTS="$runtime/home"
mkdir -p "$runtime/home/.local/share/keyrings" "$runtime/home/.config"
export XDG_DATA_HOME="$runtime/home/.local/share"
export XDG_CONFIG_HOME="$runtime/home/.config"
xvfb_pid=
# wait_until COMMAND...: runs COMMAND every 0.05 s until it succeeds, for at most 60 s (what a
# loaded machine may need; a quiet one is done at the first or second try).
wait_until() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || { echo "with-test-services: gave up waiting for: $*" >&2; return 1; }
    sleep 0.05
  done
}
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${keyring_pid:-}" ] && kill "$keyring_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # The server takes a free display number itself (two runs side by side never share one)
  # and writes it once it accepts connections.
  : >"$runtime/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$runtime/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  display_written() { [ "$(wc -l <"$runtime/display")" -ge 1 ]; }
  wait_until display_written
  export DISPLAY=:$(head -n 1 "$runtime/display")
fi
# Unlocking with a password creates the default ("login") collection, unlocked
# (an empty password would ask a prompter instead). The keyring is throwaway.
eval "$(printf 'aidra-test-keyring' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)" || true
keyring_pid=${GNOME_KEYRING_PID:-}
# The daemon claims the Secret Service name a moment after it forks; a client that
# calls before then makes D-Bus start a second, locked daemon. Wait for the name and
# the unlocked default collection.
keyring_ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' &&
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
      org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q 'collection/'
}
wait_until keyring_ready
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$@"
