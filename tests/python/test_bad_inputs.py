"""Script inputs that no solve can use are refused with a clear error, never answered with a number or a hang."""
import os
import subprocess
import sys

import pytest

import _main

_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# A raise from 7000 km to 9000 km with its solved costates as the guess; each case spoils one input. Run in a
# subprocess with a time limit: a fault here once meant an endless solve.
_SCRIPT = """
import math, sys
import _main
MU = 3.986004418e14
definition = _main.LtProblemDefinition()
definition.mu = MU
definition.radius = 6378137.0
thrust, isp, mass, inclination = 0.5, 3000.0, 1000.0, 0.0
context = _main.LtProblemContext()
context.rTol = 1e-10
context.maxIter = 100000
context.initGuessMultiStart = False
context.setInitialGuess(0.707, 0.0, 0.0, 0.0, 0.0, 0.161, -0.132)
{change}
definition.spacecraft = _main.SpacecraftData("test", _main.ThrusterData(thrust, isp * 9.80665), mass)
definition.state0 = _main.State(7000e3, 0.0, inclination, 0.0, 0.0, 0.0, None, MU)
definition.state0.mass = mass
definition.statef = _main.State(9000e3, 0.0, 0.0, 0.0, 0.0, 0.0, None, MU)
definition.constraintType = _main.C_ORBIT
try:
    result = _main.{call}
except ValueError as error:
    print("ValueError:", error)
    sys.exit(3)
print("result", result)
"""

_SOLVE = "solve(definition, context, _main.LtProblemSolution(), False)"
_PROPAGATE = "propagate(definition, context, False, None)"


@pytest.mark.parametrize("change, call, named", [
    ("thrust = -0.5", _SOLVE, "thrust"),
    ("thrust = float('nan')", _SOLVE, "thrust"),
    ("isp = float('inf')", _SOLVE, "exhaust velocity"),
    ("mass = 0.0", _SOLVE, "mass"),
    ("definition.mu = float('nan')", _SOLVE, "mu"),
    ("context.rTol = float('nan')", _SOLVE, "rTol"),
    ("context.setInitialGuess(0.707, 0.0, float('nan'), 0.0, 0.0, 0.161, -0.132)", _SOLVE, "costate"),
    ("inclination = math.pi", _SOLVE, "retrograde"),
    ("thrust = -0.5", _PROPAGATE, "thrust"),
    ("inclination = math.pi", _PROPAGATE, "retrograde"),
    ("context.setInitialGuess(0.707, 0.0, 0.0, 0.0, 0.0, float('inf'), -0.132)", _PROPAGATE, "not finite"),
    ("definition.eclipses = True", _SOLVE, "eclipses need the start epoch: set epoch (a Julian date)"),
    ("definition.eclipses = True; definition.epoch = -2451545.0", _SOLVE, "eclipses need the start epoch"),
    ("definition.eclipses = True", _PROPAGATE, "eclipses need the start epoch"),
    ("definition.epoch = float('nan')", _SOLVE, "epoch must be finite, got nan"),
    ("definition.epoch = float('-inf')", _PROPAGATE, "epoch must be finite, got -inf"),
])
def test_unusable_script_inputs_raise_a_value_error_naming_them(change, call, named):
    # The module of this test run, whatever build tree it comes from.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(_main.__file__), _ROOT]))
    completed = subprocess.run([sys.executable, "-c", _SCRIPT.format(change=change, call=call)], env=env,
                               capture_output=True, text=True, timeout=60)
    assert completed.returncode == 3, completed.stdout + completed.stderr
    assert named in completed.stdout
