#!/usr/bin/env bash
# Sets up and builds the project, then runs every test: the C++ unit tests and the Python suite against the module.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
ctest --test-dir "${LT_BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)"
