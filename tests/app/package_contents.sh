#!/bin/sh
# Builds the Debian package into a temporary folder and checks what it holds
# (dpkg-deb -c) and what it depends on (dpkg-deb -f).
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$scratch" > "$scratch/cpack.log") ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/velmora_*_"$(dpkg --print-architecture)".deb)
dpkg-deb -c "$deb" | awk '{ print $6 }' > "$scratch/contents"
for file in usr/bin/velmora usr/bin/velmora-fx usr/share/applications/app.velmora.Velmora.desktop \
    usr/share/icons/hicolor/scalable/apps/app.velmora.Velmora.svg \
    usr/share/dbus-1/interfaces/app.velmora.Velmora1.xml \
    usr/share/velmora/autostart/app.velmora.Velmora.desktop \
    usr/share/pipewire/pipewire.conf.d/50-velmora-virtual-mic.conf \
    usr/share/doc/velmora/copyright usr/share/doc/velmora/changelog.gz \
    usr/share/man/man1/velmora.1.gz usr/share/man/man1/velmora-fx.1.gz; do
    grep -qx "./$file" "$scratch/contents" || { echo "missing from the package: $file"; cat "$scratch/contents"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6core6 libqt6quick6 libqt6dbus6 libpipewire-0.3-0 qml6-module-qtquick \
    qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-shapes \
    pipewire wireplumber; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" ||
        { echo "Depends lacks $package: $depends"; exit 1; }
done
echo "$(basename "$deb"): every file in place; Depends: $depends"
