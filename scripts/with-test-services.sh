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
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${keyring_pid:-}" ] && kill "$keyring_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
      Xvfb :$n -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=:$n
      for _ in $(seq 1 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
      break
    fi
  done
fi
# Unlocking with a password creates the default ("login") collection, unlocked
# (an empty password would ask a prompter instead). The keyring is throwaway.
eval "$(printf 'aidra-test-keyring' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)" || true
keyring_pid=${GNOME_KEYRING_PID:-}
# The daemon claims the Secret Service name a moment after it forks; a client that
# calls before then makes D-Bus start a second, locked daemon. Wait for the name and
# the unlocked default collection.
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' &&
     dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
       org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q 'collection/'; then
    break
  fi
  sleep 0.05
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$@"
