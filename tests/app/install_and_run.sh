#!/bin/sh
# Installs the build into a temporary prefix and runs the installed binary
# with the build and source folders out of reach (an empty folder mounted over
# each, in a mount namespace of its own): its version, then the application on
# the simulated world under the offscreen platform, on a private session bus,
# driven by the installed command line.
set -eu
build=$1
source=$2
# Sanitized builds keep source paths for their reports.
sanitize=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Stripped, as the package is: debug information names the sources.
cmake --install "$build" --prefix "$scratch/prefix" --strip > "$scratch/install.log"
for file in bin/velmora bin/velmora-fx share/applications/app.velmora.Velmora.desktop \
    share/icons/hicolor/scalable/apps/app.velmora.Velmora.svg \
    share/dbus-1/interfaces/app.velmora.Velmora1.xml \
    share/velmora/autostart/app.velmora.Velmora.desktop \
    share/pipewire/pipewire.conf.d/50-velmora-virtual-mic.conf; do
    [ -f "$scratch/prefix/$file" ] || { echo "not installed: $file"; cat "$scratch/install.log"; exit 1; }
done
if [ -z "$sanitize" ] && grep -q -F -e "$build" -e "$source" "$scratch/prefix/bin/velmora"; then
    echo "the installed binary names the build or source folder:"
    grep -a -o -F -e "$build" -e "$source" "$scratch/prefix/bin/velmora" | sort -u
    exit 1
fi

if ! unshare -rm true 2>/dev/null; then
    echo "no mount namespace here: cannot hide the build folder"
    exit 77
fi

# A stopped-at-launch setup whose active preset holds one demo application,
# restored into the engine at launch.
mkdir -p "$scratch/config/Velmora" "$scratch/runtime"
chmod 700 "$scratch/runtime"
presets=$(printf '%s' '[{"id":"11111111-1111-1111-1111-111111111111","name":"Jeu","sources":[{"kind":"app","name":"Lecteur de musique","bundleID":"demo.music-player","gain":0.5}],"headphoneVolume":1,"streamVolume":1}]' | base64 -w0)
printf '{"presets":"@data:%s","activePresetID":"11111111-1111-1111-1111-111111111111"}\n' "$presets" \
    > "$scratch/config/Velmora/Velmora.json"

# A sanitized build's suppression lists live in the source folder, hidden
# below: the installed binary reads copies.
for variable in TSAN_OPTIONS LSAN_OPTIONS; do
    options=$(printenv "$variable" || true)
    list=$(printf '%s' "$options" | tr ':' '\n' | sed -n 's/^suppressions=//p')
    [ -n "$list" ] || continue
    cp "$list" "$scratch/$variable.supp"
    export "$variable=$(printf '%s' "$options" | sed "s|$list|$scratch/$variable.supp|")"
done

unshare -rm sh -c '
    set -eu
    scratch=$1 build=$2 source=$3
    # The source folder first: a build folder inside it is hidden with it.
    mount -t tmpfs none "$source"
    if [ -d "$build" ]; then mount -t tmpfs none "$build"; fi
    for hidden in "$source" "$build"; do
        if ls -A "$hidden" 2>/dev/null | grep -q .; then echo "still visible: $hidden"; exit 1; fi
    done
    velmora=$scratch/prefix/bin/velmora
    export XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime
    export PIPEWIRE_RUNTIME_DIR=$scratch/runtime PIPEWIRE_REMOTE=none QT_QPA_PLATFORM=offscreen
    unset WAYLAND_DISPLAY DISPLAY

    "$velmora" --version | grep -q "^velmora [0-9]"
    echo "installed: $("$velmora" --version)"

    dbus-daemon --session --nofork --nopidfile --print-address=3 3> "$scratch/bus" 2>/dev/null &
    bus=$!
    trap "kill \$app \$bus 2>/dev/null; wait 2>/dev/null; true" EXIT
    while [ ! -s "$scratch/bus" ]; do sleep 0.05; done
    export DBUS_SESSION_BUS_ADDRESS=$(cat "$scratch/bus")

    "$velmora" > "$scratch/app.log" 2>&1 &
    app=$!
    # Up once it answers on the bus with the restored source.
    until "$velmora" --list 2>/dev/null | grep -q "^app-demo.music-player-"; do
        kill -0 "$app" 2>/dev/null || { echo "velmora did not stay up:"; cat "$scratch/app.log"; exit 1; }
        sleep 0.1
    done
    echo "\$ velmora --list"
    "$velmora" --list
    key=$("$velmora" --list | cut -f1 | head -n 1)
    echo "\$ velmora --toggle-mute $key"
    "$velmora" --toggle-mute "$key"
    echo "exit status $?"
    grep -q "\"sourceGain.premute.$key\": 0.5" "$scratch/config/Velmora/Velmora.json" ||
        { echo "the premute gain is not stored:"; cat "$scratch/config/Velmora/Velmora.json"; exit 1; }
    "$velmora"
    kill -0 "$app"
    echo "a second launch exits and leaves the first running"

    # With none running, --start launches one that starts the mix.
    kill "$app"
    wait "$app" 2>/dev/null || true
    "$velmora" --start > "$scratch/app.log" 2>&1 &
    app=$!
    until [ "$(busctl --user get-property app.velmora.Velmora /app/velmora/Velmora \
              app.velmora.Velmora1 Running 2>/dev/null)" = "b true" ]; do
        kill -0 "$app" 2>/dev/null || { echo "velmora --start did not stay up:"; cat "$scratch/app.log"; exit 1; }
        sleep 0.1
    done
    echo "velmora --start launched an instance and started the mix"
    if [ -n "${VELMORA_SHOW_INTROSPECTION:-}" ]; then
        echo "\$ busctl --user introspect app.velmora.Velmora /app/velmora/Velmora"
        busctl --user introspect app.velmora.Velmora /app/velmora/Velmora
    fi
' sh "$scratch" "$build" "$source"
