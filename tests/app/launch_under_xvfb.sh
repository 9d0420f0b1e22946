#!/bin/sh
# Starts the application on a virtual X display, where there is no tray, for
# a few seconds: it must stay up and show its main window, drawn by Qt
# Quick's software renderer since the display's OpenGL is Mesa's software
# rasteriser (or absent). It runs with its own settings folder and without a
# session bus, so it touches nothing of the user's desktop.
set -eu
velmora=$1
scratch=$(mktemp -d)
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM WAYLAND_DISPLAY PIPEWIRE_REMOTE QT_QUICK_BACKEND \
    QSG_RHI_BACKEND
export QSG_INFO=1

# The server picks a free display itself, and servers of the tests start one
# at a time (as tests/app/VirtualDisplay.h does): two looking for a free
# number at once can both settle on one.
exec 9>"${TMPDIR:-/tmp}/velmora-xvfb-start.lock"
flock 9
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 9>&- \
    >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
tries=0
while [ ! -s "$scratch/display" ] && [ "$tries" -lt 200 ] && kill -0 "$xvfb" 2>/dev/null; do
    sleep 0.1
    tries=$((tries + 1))
done
exec 9>&-
[ -s "$scratch/display" ] || { echo "Xvfb did not start:"; cat "$scratch/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"

sh -c '
    "$1" > "$2/velmora.log" 2>&1 &
    pid=$!
    # Up to 30 s for the window to map, however loaded the machine is.
    shown=no tries=0
    while [ "$shown" = no ] && [ "$tries" -lt 300 ] && kill -0 "$pid" 2>/dev/null; do
        for id in $(xwininfo -root -tree | awk "/\"Velmora\": \\(\"velmora\"/ { print \$1 }"); do
            xwininfo -id "$id" | grep -q "Map State: IsViewable" && shown=yes
        done
        [ "$shown" = yes ] || { sleep 0.1; tries=$((tries + 1)); }
    done
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "velmora did not stay up:"; cat "$2/velmora.log"; exit 1
    fi
    # Without a session bus the lock in the runtime folder keeps one instance:
    # a second launch exits at once, saying nothing.
    "$1" > "$2/second.log" 2>&1 || { echo "the second launch failed:"; cat "$2/second.log"; exit 1; }
    [ ! -s "$2/second.log" ] || { echo "the second launch spoke:"; cat "$2/second.log"; exit 1; }
    [ -e "$XDG_RUNTIME_DIR/app.velmora.Velmora.lock" ] || { echo "no lock in $XDG_RUNTIME_DIR"; exit 1; }
    kill -0 "$pid" || { echo "the first instance went away"; exit 1; }
    kill "$pid"
    if [ "$shown" != yes ]; then
        echo "no main window shown:"; xwininfo -root -tree; cat "$2/velmora.log"; exit 1
    fi
    if ! grep -q "Loading backend software" "$2/velmora.log"; then
        echo "not drawn by the software renderer:"; cat "$2/velmora.log"; exit 1
    fi
    echo "velmora stayed up and showed its main window, drawn in software; a second launch left it alone"
' launch "$velmora" "$scratch"
