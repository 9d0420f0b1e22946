#!/bin/sh
# Starts the application on a virtual X display, where there is no tray, for
# a few seconds: it must stay up and show its main window. It runs with its
# own settings folder and without a session bus, so it touches nothing of
# the user's desktop.
set -eu
velmora=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM WAYLAND_DISPLAY PIPEWIRE_REMOTE

xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    "$1" > "$2/velmora.log" 2>&1 &
    pid=$!
    sleep 4
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "velmora did not stay up:"; cat "$2/velmora.log"; exit 1
    fi
    shown=no
    for id in $(xwininfo -root -tree | awk "/\"Velmora\": \\(\"velmora\"/ { print \$1 }"); do
        xwininfo -id "$id" | grep -q "Map State: IsViewable" && shown=yes
    done
    kill "$pid"
    if [ "$shown" != yes ]; then
        echo "no main window shown:"; xwininfo -root -tree; cat "$2/velmora.log"; exit 1
    fi
    echo "velmora stayed up and showed its main window"
' launch "$velmora" "$scratch"
