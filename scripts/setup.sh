#!/usr/bin/env bash
# Sets up a Debian 12 machine for this project and builds it: installs the missing Debian packages, configures and
# builds into build/ (or $LT_BUILD_DIR) and, for the default build, puts the `lowthrust` command on the PATH.
# Extra CMake arguments can be given in $LT_CMAKE_ARGS. Quick when everything is already there.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/install-packages.sh" cmake make g++ python3 python3-dev libboost-python-dev libxerces-c-dev \
    libboost-numpy-dev libeigen3-dev libgtest-dev libbenchmark-dev python3-pytest python3-numpy python3-matplotlib \
    python3-distributed python3-tqdm

build_dir=${LT_BUILD_DIR:-$root/build}
# What takes time is said, one line a stage, on the standard error stream (scripts/run.sh keeps standard output quiet).
[ -f "$build_dir/CMakeCache.txt" ] || echo "Configuring the build in $build_dir" >&2
# shellcheck disable=SC2086 # LT_CMAKE_ARGS is a list of arguments
cmake -S "$root" -B "$build_dir" -DPython3_EXECUTABLE=/usr/bin/python3 ${LT_CMAKE_ARGS:-} >/dev/null
# A first build takes about this many minutes of one core (the extension, the C++ tests and the benchmarks).
build_core_minutes=10
if ! compgen -G "$build_dir/_main*.so" >/dev/null; then
    echo "Building the extension, its tests and benchmarks into $build_dir on $(nproc) cores: the first build takes" \
        "about $((build_core_minutes / $(nproc) + 1)) minutes" >&2
fi
cmake --build "$build_dir" -j "$(nproc)"

# The `lowthrust` command of the default build: a link to this checkout's launcher bin/lowthrust in a folder of
# commands ($LT_BIN_DIR, else /usr/local/bin for root and ~/.local/bin for others). Python's import path is left alone:
# tests and scripts name the build they use in PYTHONPATH, so no checkout's build becomes the one everybody imports.
if [ -z "${LT_BUILD_DIR:-}" ]; then
    bin_dir=${LT_BIN_DIR:-}
    if [ -z "$bin_dir" ]; then
        if [ "$(id -u)" -eq 0 ]; then bin_dir=/usr/local/bin; else bin_dir=$HOME/.local/bin; fi
    fi
    mkdir -p "$bin_dir"
    ln -sfn "$root/bin/lowthrust" "$bin_dir/lowthrust"
    case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "The command lowthrust is in $bin_dir: add that folder to PATH to run it by name." ;;
    esac
    # Earlier set-ups made this checkout's build importable by every python3 through a .pth file: take it back.
    site=$(/usr/bin/python3 -c 'import site; print(site.getsitepackages()[0])')
    if [ -f "$site/lowthrust-checkout.pth" ] && grep -qxF "$root" "$site/lowthrust-checkout.pth"; then
        rm -f "$site/lowthrust-checkout.pth"
    fi
fi
