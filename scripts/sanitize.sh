#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export LT_BUILD_DIR="$root/build-sanitize"
export LT_CMAKE_ARGS="-DLT_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLT_BENCHMARKS=OFF"
"$root/scripts/test.sh"
