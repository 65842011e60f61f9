#!/usr/bin/env bash
# Sets up and builds the project, then runs the planner's command line with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" >/dev/null
exec "$root/bin/lowthrust" "$@"
