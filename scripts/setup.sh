#!/usr/bin/env bash
# Sets up a Debian 12 machine for this project and builds it: installs the missing Debian packages, configures and
# builds into build/ (or $LT_BUILD_DIR), and makes the built module importable as `_main` by Debian's python3.
# Extra CMake arguments can be given in $LT_CMAKE_ARGS. Quick when everything is already there.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/install-packages.sh" cmake make g++ python3 python3-dev libboost-python-dev libxerces-c-dev \
    libboost-numpy-dev libeigen3-dev libgtest-dev libbenchmark-dev python3-pytest python3-numpy python3-matplotlib \
    python3-distributed python3-tqdm

build_dir=${LT_BUILD_DIR:-$root/build}
# shellcheck disable=SC2086 # LT_CMAKE_ARGS is a list of arguments
cmake -S "$root" -B "$build_dir" -DPython3_EXECUTABLE=/usr/bin/python3 ${LT_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

# Debian's python3 finds the module of the default build and the command-line package of this checkout.
if [ -z "${LT_BUILD_DIR:-}" ]; then
    site=$(/usr/bin/python3 -c 'import site; print(site.getsitepackages()[0])')
    if mkdir -p "$site" 2>/dev/null && [ -w "$site" ]; then
        printf '%s\n%s\n' "$build_dir" "$root" >"$site/lowthrust-checkout.pth"
    fi
fi
