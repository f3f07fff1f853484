#!/bin/sh
# Runs a command inside a private D-Bus session whose Secret Service is a fresh
# gnome-keyring with an unlocked "login" collection, as a desktop login leaves it.
# Needs no desktop and works as root: the keyring, the bus sockets and the
# daemon's runtime files live in a temporary folder that is removed afterwards,
# so the keyring of the user running the tests is never touched.
#
#   with-secret-service.sh <program> [arguments...]
#
# The program finds TESK_SECRET_SERVICE_SESSION=1 and TESK_KEYRING_DIR (the folder
# of the keyring files) in its environment.

if [ "${TESK_SECRET_SERVICE_SESSION:-}" != 1 ]; then
    for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "with-secret-service: $tool is missing (see scripts/setup-deps)" >&2
            exit 1
        fi
    done
    workdir=$(mktemp -d "${TMPDIR:-/tmp}/tesk-keyring.XXXXXX") || exit 1
    mkdir -m 700 "$workdir/runtime" "$workdir/data"
    # No display: nothing may try to show an unlock prompt.
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    XDG_RUNTIME_DIR="$workdir/runtime" XDG_DATA_HOME="$workdir/data" \
        TESK_KEYRING_DIR="$workdir/data/keyrings" TESK_SECRET_SERVICE_SESSION=1 \
        dbus-run-session -- "$0" "$@"
    status=$?
    rm -rf "$workdir"
    exit $status
fi

# Inside the session. --unlock reads the password from standard input and creates
# the "login" keyring with it when there is none; that keyring becomes the default
# collection new secrets go to.
printf '%s' "tesk-test-keyring" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
daemon=$!

# The daemon takes its bus name a moment after it starts; asking the bus before
# then would make it start a second, locked daemon of its own.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 $daemon 2>/dev/null; then
        echo "with-secret-service: gnome-keyring-daemon did not come up" >&2
        cat "$XDG_RUNTIME_DIR/keyring.log" >&2
        kill $daemon 2>/dev/null
        exit 1
    fi
    sleep 0.1
done

"$@"
status=$?
kill $daemon 2>/dev/null
wait $daemon 2>/dev/null
exit $status
