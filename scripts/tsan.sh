#!/usr/bin/env bash
# Builds the project with ThreadSanitizer into build-tsan/ and runs the threaded Python tests under it.
#
# The interpreter is not instrumented: the sanitizer's runtime is preloaded, and it sees the memory accesses of the
# extension module (instrumented) and the interpreter's calls of the C library and of the thread functions (which it
# intercepts; the interpreter lock is a mutex and a condition variable, so its hand-overs order the threads). Reports
# go to one file per process, test subprocesses included, and leave the processes' exit codes alone (the tests check
# them). A report with a frame in the extension (this checkout's sources or the module's shared object) fails the run;
# the others, the interpreter's own, are counted.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export LT_BUILD_DIR="$root/build-tsan"
export LT_CMAKE_ARGS="-DLT_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLT_BENCHMARKS=OFF"
"$root/scripts/setup.sh"

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
runtime=$("${CXX:-c++}" -print-file-name=libtsan.so)
tests=(
    "$root/tests/python/test_concurrency.py"
    "$root/tests/python/test_sweep.py::test_a_grid_gives_the_numbers_of_its_cases_solved_one_by_one"
    "$root/tests/python/test_sweep.py::test_ctrl_c_stops_promptly_and_keeps_the_rows_done_in_grid_order"
)
LD_PRELOAD="$runtime" TSAN_OPTIONS="log_path=$reports/tsan exitcode=0 second_deadlock_stack=1" \
    PYTHONPATH="$LT_BUILD_DIR:$root" /usr/bin/python3 -m pytest -q -p no:cacheprovider "${tests[@]}"

/usr/bin/python3 - "$root" "$reports" <<'EOF'
import glob
import os
import re
import sys

root, folder = sys.argv[1:]
extension, interpreter = [], []
for path in sorted(glob.glob(os.path.join(folder, "tsan.*"))):
    with open(path, errors="replace") as log:
        blocks = re.split(r"^=+$", log.read(), flags=re.M)
    for report in (block.strip() for block in blocks if "WARNING: ThreadSanitizer:" in block):
        frames = re.findall(r"^\s*#\d+ .*$", report, flags=re.M)
        ours = any(root + os.sep in frame or "/_main." in frame for frame in frames)
        (extension if ours else interpreter).append(report)
for report in extension:
    print(report + "\n")
print("ThreadSanitizer: %d report(s) in the extension, %d in the interpreter alone"
      % (len(extension), len(interpreter)))
sys.exit(1 if extension else 0)
EOF
