"""The command line: solving the example problems and reporting what goes wrong in one line."""
import glob
import os
import subprocess
import sys

import pytest

import _main

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = sorted(glob.glob(os.path.join(ROOT, "examples", "*.xml")))


def _run(cwd, *arguments):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-m", "lowthrust"] + list(arguments), cwd=str(cwd), env=environment,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=300)


@pytest.mark.parametrize("path", EXAMPLES, ids=os.path.basename)
def test_examples_converge_from_the_guesses_in_their_files(path, tmp_path):
    definition, context = _main.readXml(path)
    context.initGuessMultiStart = False  # the file's own guess, no random restart
    context.outputFilename = str(tmp_path / "trajectory.txt")
    context.reportFilename = ""
    solution = _main.LtProblemSolution()
    assert _main.solve(definition, context, solution, False) == 0
    assert solution.res in (0, 4)


def test_solving_an_example_writes_its_files_and_a_figure(tmp_path):
    completed = _run(tmp_path, "solve", os.path.join(ROOT, "examples", "gto_geo.xml"))
    assert completed.returncode == 0, completed.stderr
    assert "Transfer solved" in completed.stdout
    for name in ("gto_geo_trajectory.txt", "gto_geo_report.txt"):
        assert (tmp_path / name).stat().st_size > 0
    with open(str(tmp_path / "gto_geo_transfer.png"), "rb") as figure:
        assert figure.read(8) == b"\x89PNG\r\n\x1a\n"


def _write(path, text):
    path.write_text(text)
    return str(path)


@pytest.mark.parametrize("make, message", [
    (lambda tmp: str(tmp / "missing.xml"), "error: no problem file at "),
    (lambda tmp: str(tmp), "error: no problem file at "),
    (lambda tmp: _write(tmp / "empty.xml", "<problem/>"), "error: the problem file lacks dynamics/mu"),
    (lambda tmp: _write(tmp / "hopeless.xml", open(os.path.join(ROOT, "examples", "gto_geo.xml")).read()
                        .replace("<max_iter>50</max_iter>", "<max_iter>0</max_iter>")
                        .replace("<max_attempts>5</max_attempts>", "<max_attempts>2</max_attempts>")),
     "error: no solution found (last solver code 2)"),
])
def test_failures_are_one_line_with_a_nonzero_exit(tmp_path, make, message):
    completed = _run(tmp_path, "solve", make(tmp_path))
    assert completed.returncode == 2
    lines = [line for line in completed.stderr.splitlines() if line.startswith("error:")]
    assert len(lines) == 1 and lines[0].startswith(message)
    assert not glob.glob(str(tmp_path / "*.png"))
