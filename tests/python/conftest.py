import os
import sys

# The suite runs against the module of the build tree named on PYTHONPATH by the test runner; without it, against the
# default build of this checkout.
_here = os.path.dirname(os.path.abspath(__file__))
_root = os.path.dirname(os.path.dirname(_here))
for path in (os.path.join(_root, "build"), _root):
    if path not in sys.path:
        sys.path.append(path)


import logging  # noqa: E402

import pytest  # noqa: E402


class _CoreLog:
    """The lines the extension logged (logger "lowthrust._main") since the last look, at every level."""

    def __init__(self, caplog):
        self._caplog = caplog

    def records(self):
        records = [record for record in self._caplog.records if record.name == "lowthrust._main"]
        self._caplog.clear()
        return records

    def text(self):
        return "".join(record.getMessage() + "\n" for record in self.records())

    def streams(self):
        """The lines as the extension once printed them: (the others, the CRITICAL ones)."""
        records = self.records()
        return tuple("".join(record.getMessage() + "\n" for record in records
                             if (record.levelno >= logging.CRITICAL) == critical) for critical in (False, True))


@pytest.fixture
def core_log(caplog):
    caplog.set_level(logging.DEBUG, logger="lowthrust")
    return _CoreLog(caplog)
