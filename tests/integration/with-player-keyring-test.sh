#!/bin/sh
# The player's keyring script (scripts/with-player-keyring) outside a desktop session:
# the keyring it starts is unlocked with exactly the password given in
# TESK_KEYRING_PASSWORD, and while the command runs no process of the machine that this
# user may read holds that password in its environment (/proc/<pid>/environ).
#
#   with-player-keyring-test.sh <path of with-player-keyring>

script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tesk-keyring-script-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# No session bus and no display: the script must start its own session.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export XDG_DATA_HOME="$work/data"

# The command run in the session: whether the "login" keyring is unlocked, then every
# process whose environment holds the text of the file given ("pid name" each).
cat >"$work/probe" <<'EOF'
#!/bin/sh
if dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets/collection/login \
        org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null |
        grep -q 'boolean false'; then
    echo unlocked
else
    echo locked
fi
for environ in /proc/[0-9]*/environ; do
    if grep -q -a -F -f "$1" "$environ" 2>/dev/null; then
        pid=${environ#/proc/}
        pid=${pid%/environ}
        echo "environment of $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) holds the password"
    fi
done
EOF
chmod +x "$work/probe"

failures=0
# Runs the script with password $1 and the probe; its output is expected to be $2.
check() {
    printf '%s\n' "$1" >"$work/password"
    output=$(TESK_KEYRING_PASSWORD=$1 "$script" "$work/probe" "$work/password" 2>"$work/stderr")
    if [ "$output" != "$2" ]; then
        echo "with password '$1': expected '$2', got:" >&2
        printf '%s\n' "$output" >&2
        cat "$work/stderr" >&2
        failures=$((failures + 1))
    fi
}

password="tesk-keyring-$$-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
# A new keyring takes the password; the same password opens it again, another does not.
check "$password" unlocked
check "$password" unlocked
check "$password-wrong" locked
[ -d "$XDG_DATA_HOME/tesk-player/keyrings" ] || { echo "no keyring was made" >&2; failures=$((failures + 1)); }
exit $((failures > 0))
