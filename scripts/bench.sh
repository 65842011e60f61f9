#!/usr/bin/env bash
# Builds the project and runs every benchmark of bench/, reporting medians over repeated runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
for program in "$root"/build/bench/bench_*; do
    [ -x "$program" ] || continue
    "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
# Benchmarks of the Python layer, against the default build.
for script in "$root"/bench/*.py; do
    [ -f "$script" ] || continue
    PYTHONPATH="$root/build:$root" /usr/bin/python3 "$script"
done
