import os
import sys

# The suite runs against the module of the build tree named on PYTHONPATH by the test runner; without it, against the
# default build of this checkout.
_here = os.path.dirname(os.path.abspath(__file__))
_root = os.path.dirname(os.path.dirname(_here))
for path in (os.path.join(_root, "build"), _root):
    if path not in sys.path:
        sys.path.append(path)
