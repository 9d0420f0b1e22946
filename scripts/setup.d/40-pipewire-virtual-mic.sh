# Sourced by scripts/setup. When this user's session runs a PipeWire server,
# installs the drop-in that creates Velmora's virtual microphone
# (packaging/50-velmora-virtual-mic.conf) into ~/.config/pipewire/pipewire.conf.d/
# and creates the microphone in the running server at once, so no restart is
# needed. Without a PipeWire server it changes nothing: Velmora then runs on
# its simulated audio.

velmora_install_virtual_mic() {
    local dropin="$root/packaging/50-velmora-virtual-mic.conf"
    local dest="${XDG_CONFIG_HOME:-$HOME/.config}/pipewire/pipewire.conf.d"
    if ! command -v pw-cli >/dev/null 2>&1 || ! timeout 3 pw-cli info 0 >/dev/null 2>&1; then
        return 0
    fi
    if ! cmp -s "$dropin" "$dest/$(basename "$dropin")"; then
        mkdir -p "$dest"
        cp "$dropin" "$dest/"
        echo "setup: PipeWire is in use: installed the Velmora virtual microphone in $dest"
    fi
    if ! timeout 3 pw-cli ls Node 2>/dev/null | grep -q 'node.name = "velmora_virtual_mic"'; then
        # The same node the drop-in makes at the server's next start.
        timeout 3 pw-cli create-node adapter '{ factory.name = support.null-audio-sink
            node.name = velmora_virtual_mic node.description = "Velmora Virtual Microphone"
            media.class = Audio/Source/Virtual audio.position = "FL,FR" object.linger = true
            monitor.channel-volumes = true }' >/dev/null 2>&1 &&
            echo "setup: created the Velmora virtual microphone in the running PipeWire"
    fi
    return 0
}

velmora_install_virtual_mic
unset -f velmora_install_virtual_mic
