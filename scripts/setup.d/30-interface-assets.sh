# Sourced by scripts/setup. Fetches the type faces (two text faces and a
# monospaced one whose zero is plain, for the value labels) and the symbol icons
# the interface embeds into third_party/, keeping only the files the build
# uses. Runs once: files already in place are not fetched again. Without
# network the build still works, with the platform face and blank symbols.

velmora_fetch_interface_assets() {
    local dest="$root/third_party"
    local fonts="$dest/fonts" icons="$dest/lucide"
    local faces=(
        "@expo-google-fonts/albert-sans@0.4.2 400Regular/AlbertSans_400Regular.ttf"
        "@expo-google-fonts/albert-sans@0.4.2 600SemiBold/AlbertSans_600SemiBold.ttf"
        "@expo-google-fonts/albert-sans@0.4.2 700Bold/AlbertSans_700Bold.ttf"
        "@expo-google-fonts/bricolage-grotesque@0.4.1 700Bold/BricolageGrotesque_700Bold.ttf"
        "@expo-google-fonts/bricolage-grotesque@0.4.1 800ExtraBold/BricolageGrotesque_800ExtraBold.ttf"
        "@expo-google-fonts/chivo-mono@0.4.2 400Regular/ChivoMono_400Regular.ttf"
        "@expo-google-fonts/chivo-mono@0.4.2 600SemiBold/ChivoMono_600SemiBold.ttf"
    )
    local icon_package="lucide-static@1.87.0"
    local -a wanted_icons
    mapfile -t wanted_icons < <(grep -v '^\s*#' "$root/src/ui/kit/symbols.txt" | awk 'NF == 2 { print $2 }' | sort -u)

    local missing=0 entry file name
    for entry in "${faces[@]}"; do
        file=${entry#* }
        [ -f "$fonts/$(basename "$file")" ] || missing=1
    done
    for name in "${wanted_icons[@]}"; do
        [ -f "$icons/$name.svg" ] || missing=1
    done
    [ "$missing" -eq 1 ] || return 0

    if ! command -v npm >/dev/null 2>&1; then
        echo "setup: npm not found; the interface uses the platform face and blank symbols"
        return 0
    fi

    local work
    work=$(mktemp -d)
    mkdir -p "$fonts" "$icons"

    # One tarball per package, unpacked only for the files we keep.
    local pkg tarball
    for pkg in $(printf '%s\n' "${faces[@]%% *}" | sort -u) "$icon_package"; do
        if ! tarball=$(cd "$work" && npm pack --silent "$pkg" 2>/dev/null | tail -n 1) || [ -z "$tarball" ]; then
            echo "setup: could not fetch $pkg; the interface falls back where it is missing"
            continue
        fi
        if [ "$pkg" = "$icon_package" ]; then
            local members=()
            for name in "${wanted_icons[@]}"; do members+=("package/icons/$name.svg"); done
            tar -xzf "$work/$tarball" -C "$work" "${members[@]}" package/LICENSE 2>/dev/null || true
            for name in "${wanted_icons[@]}"; do
                [ -f "$work/package/icons/$name.svg" ] && cp "$work/package/icons/$name.svg" "$icons/"
            done
            [ -f "$work/package/LICENSE" ] && cp "$work/package/LICENSE" "$icons/LICENSE"
        else
            for entry in "${faces[@]}"; do
                [ "${entry%% *}" = "$pkg" ] || continue
                file=${entry#* }
                tar -xzf "$work/$tarball" -C "$work" "package/$file" 2>/dev/null &&
                    cp "$work/package/$file" "$fonts/"
            done
            tar -xzf "$work/$tarball" -C "$work" package/LICENSE_FONT 2>/dev/null &&
                cp "$work/package/LICENSE_FONT" "$fonts/OFL-$(basename "${pkg%@*}").txt"
        fi
        rm -rf "$work/package"
    done
    rm -rf "$work"
}

velmora_fetch_interface_assets
unset -f velmora_fetch_interface_assets
