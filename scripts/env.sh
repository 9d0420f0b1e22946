# Shared by the scripts: where the source is, which preset, which build folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${VELMORA_PRESET:-default}
if [ "$preset" = default ]; then
    build=${VELMORA_BUILD_DIR:-$root/build}
else
    build=${VELMORA_BUILD_DIR:-$root/build-$preset}
fi
