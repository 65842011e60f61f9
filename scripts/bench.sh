#!/usr/bin/env bash
# Builds the project and runs every benchmark of bench/, reporting medians over repeated runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
for program in "$root"/build/bench/bench_*; do
    [ -x "$program" ] || continue
    "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
