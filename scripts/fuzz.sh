#!/usr/bin/env bash
# Fuzzes the XML problem file reader with libFuzzer. Usage: scripts/fuzz.sh [seconds] [libFuzzer options...]
# Installs clang and its runtime if missing, builds tests/fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, seeds the corpus fuzz-corpus/ from examples/ and runs for the given
# number of seconds (default 300). Inputs that crash, leak or hang are written to build-fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-300}
shift $(($# > 0 ? 1 : 0))

# Everything the configure step finds, though only the fuzz target is built: it configures the whole project.
"$root/scripts/install-packages.sh" clang libclang-rt-14-dev cmake make python3-dev libboost-python-dev \
    libboost-numpy-dev libxerces-c-dev libeigen3-dev libgtest-dev

build_dir=$root/build-fuzz
cmake -S "$root" -B "$build_dir" -DPython3_EXECUTABLE=/usr/bin/python3 -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLT_FUZZ=ON -DLT_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --target fuzz_readXml -j "$(nproc)"

corpus=$root/fuzz-corpus
findings=$build_dir/findings
mkdir -p "$corpus" "$findings"
cp "$root"/examples/*.xml "$corpus"/

# The reader prints on both standard streams for every input; libFuzzer keeps its own reports.
"$build_dir/tests/fuzz/fuzz_readXml" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
    -print_final_stats=1 -dict="$root/tests/fuzz/readXml.dict" -artifact_prefix="$findings/" "$@" "$corpus"
