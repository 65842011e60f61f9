"""Preloaded into the Dask workers of the sweep tests (dask-worker --preload): a case whose mass is
$SWEEP_HANGING_MASS_KG writes its worker's process id to hanging.pid in $SWEEP_HOOK_DIR and then hangs, so that a test
can kill that worker in the middle of a chunk."""
import importlib
import os
import time

# The module, not the function of the same name that the package exports.
sweep = importlib.import_module("lowthrust.sweep")

_HANG_S = 600.0
# Dask imports a preload file more than once in a worker process: wrap the sweep's own function, never the wrapper.
_solve_case = getattr(sweep._solve_case, "wrapped", sweep._solve_case)


def _hanging_solve_case(recipe, names, values, start):
    if dict(zip(names, values)).get("mass") == float(os.environ["SWEEP_HANGING_MASS_KG"]):
        path = os.path.join(os.environ["SWEEP_HOOK_DIR"], "hanging.pid")
        with open(path + ".part", "w") as file:
            file.write(str(os.getpid()))
        os.replace(path + ".part", path)  # the test never reads half a number
        time.sleep(_HANG_S)
    return _solve_case(recipe, names, values, start)


_hanging_solve_case.wrapped = _solve_case
sweep._solve_case = _hanging_solve_case
