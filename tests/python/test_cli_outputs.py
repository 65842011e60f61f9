"""The command line's outputs as a hostile problem file or folder would turn them: links, pipes and devices named like
an output, folders that lead out through a link, names with control characters, outputs of another problem file; and
the one rule that names them, with the summary for scripts beside the report."""
import json
import os
import subprocess
import sys
import time

import pytest

import lowthrust as lt

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GTO_GEO = os.path.join(ROOT, "examples", "gto_geo.xml")
ENVIRONMENT = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
# A refusal before solving takes the interpreter's start and the file's read: far less than a solve.
REFUSED_AT_ONCE_S = 30

# A short transfer (a minute of solving at most on a loaded machine), with both files.
RAISE_XML = """<?xml version="1.0" encoding="UTF-8"?>
<problem>
  <spacecraft name="probe"><mass>1000.0</mass><thrust>0.5</thrust><Isp>3000.0</Isp></spacecraft>
  <dynamics><mu>3.986004418e14</mu><radius>6378137.0</radius></dynamics>
  <orbit type="KEPLERIAN"><sma>7000000.0</sma><ecc>0.05</ecc><inc>5.0</inc><aop>0.0</aop><raan>0.0</raan><L>0.0</L>
    {epoch}</orbit>
  <target type="KEPLERIAN"><sma>9000000.0</sma><ecc>0.0</ecc><inc>0.0</inc><aop>0.0</aop><raan>0.0</raan></target>
  <ocp><terminal_constraint type="ORBIT"/><solver><rtol>1e-8</rtol></solver></ocp>
  <output><ephemerides filename="{trajectory}"><format>KEPLERIAN</format></ephemerides>
    <report filename="{report}"/></output>
</problem>
"""


def _raise_file(folder, name="raise.xml", trajectory="t.txt", report="r.txt", epoch="", version="1.0"):
    path = os.path.join(str(folder), name)
    text = RAISE_XML.format(trajectory=trajectory, report=report, epoch=epoch)
    with open(path, "w") as file:
        file.write(text.replace('version="1.0"', 'version="%s"' % version))
    return path


def _run(cwd, *arguments, timeout=180):
    return subprocess.run([sys.executable, "-m", "lowthrust"] + list(arguments), cwd=str(cwd), env=ENVIRONMENT,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=timeout)


# Regression: a link named like an output had the file it points to overwritten (the trajectory, the report; a
# sweep's table was truncated through it), and a pipe made solve hang in its check before solving. Whatever is not a
# regular file is refused at once, before anything is solved, and the file outside stays as it was.
@pytest.mark.parametrize("command, output, kind", [
    (["solve"], "raise_trajectory.txt", "link"),
    (["solve"], "raise_report.txt", "link"),
    (["solve"], "raise_report.json", "link"),
    (["solve"], "raise_transfer.png", "link"),
    (["solve"], "raise_trajectory.txt", "pipe"),
    (["solve"], "raise_transfer.png", "pipe"),
    (["sweep", "--vary", "thrust=0.4,0.5"], "raise_sweep.csv", "link"),
    (["sweep", "--vary", "thrust=0.4,0.5"], "raise_sweep.png", "pipe"),
    (["front", "--to", "30"], "raise_front.csv", "link"),
    (["front", "--to", "30"], "raise_front.csv", "pipe"),
])
def test_a_link_or_a_pipe_named_like_an_output_is_refused_at_once(tmp_path, command, output, kind):
    problem = _raise_file(tmp_path)
    folder = tmp_path / "out"
    folder.mkdir()
    outside = tmp_path / "outside.txt"
    outside.write_text("precious\n")
    if kind == "link":
        os.symlink(str(outside), str(folder / output))
    else:
        os.mkfifo(str(folder / output))
    began = time.monotonic()
    completed = _run(folder, command[0], problem, *command[1:], timeout=REFUSED_AT_ONCE_S)
    assert completed.returncode == 2 and completed.stdout == ""
    what = "a symbolic link" if kind == "link" else "a pipe (FIFO)"
    assert completed.stderr == "error: cannot write %s: it is %s, not a regular file\n" % (output, what)
    assert time.monotonic() - began < REFUSED_AT_ONCE_S
    assert outside.read_text() == "precious\n"
    assert sorted(os.listdir(str(folder))) == [output]


# Regression: a folder of the output folder that is a link leading out let a problem file write outside, although
# ".." was refused. The API refuses it as it refuses ".."; the command line writes its own names, in the folder.
def test_a_folder_link_leading_out_of_the_output_folder_is_refused(tmp_path):
    folder, elsewhere = tmp_path / "out", tmp_path / "elsewhere"
    folder.mkdir()
    elsewhere.mkdir()
    os.symlink(str(elsewhere), str(folder / "sub"))
    (folder / "inside").mkdir()
    problem = _raise_file(tmp_path, report="sub/r.txt")
    with pytest.raises(ValueError, match=r"the report file 'sub/r.txt' is outside the output folder: .*"
                                         r"\(through a symbolic link\)$"):
        lt.Problem.from_xml(problem, out_dir=str(folder))
    inside = lt.Problem.from_xml(_raise_file(tmp_path, name="inside.xml", report="inside/r.txt"), out_dir=str(folder))
    assert inside.report_file == os.path.join(str(folder), "inside/r.txt")
    solved = _run(folder, "solve", problem)
    assert solved.returncode == 0, solved.stderr
    assert os.listdir(str(elsewhere)) == []
    assert {"raise_trajectory.txt", "raise_report.txt", "raise_report.json", "raise_transfer.png"} <= set(
        os.listdir(str(folder)))


# Regression: the trajectory and the report took the names the problem file gives, the figure the file's: two files
# of one problem name overwrote each other's report. Every output is named after the problem file, the summary names
# the file that wrote it, and the outputs of another problem file of the same name are replaced only when asked.
def test_outputs_are_named_after_the_problem_file_and_another_files_are_kept(tmp_path):
    first, second = tmp_path / "a", tmp_path / "b"
    first.mkdir()
    second.mkdir()
    one = _raise_file(first, name="raise.xml")
    other = _raise_file(second, name="raise.xml")
    folder = tmp_path / "out"
    folder.mkdir()
    solved = _run(folder, "solve", one)
    assert solved.returncode == 0, solved.stderr
    for label, name in (("trajectory", "raise_trajectory.txt"), ("report", "raise_report.txt"),
                        ("summary", "raise_report.json"), ("figure", "raise_transfer.png")):
        assert "   %-15s %s\n" % (label, name) in solved.stdout
    report = (folder / "raise_report.txt").read_text()
    refused = _run(folder, "solve", other, timeout=REFUSED_AT_ONCE_S)
    assert refused.returncode == 2 and refused.stdout == ""
    assert refused.stderr == ("error: raise_report.json holds the solution of another problem file, %s: --overwrite "
                              "replaces its outputs, --out-dir writes elsewhere\n" % os.path.realpath(one))
    assert (folder / "raise_report.txt").read_text() == report
    again = _run(folder, "solve", one)
    assert again.returncode == 0, again.stderr
    replaced = _run(folder, "solve", "--overwrite", other)
    assert replaced.returncode == 0, replaced.stderr
    assert json.loads((folder / "raise_report.json").read_text())["problem_file"] == os.path.realpath(other)


# The report is not well-formed XML and keeps its text for the scripts that read it; the summary beside it is JSON
# with the inputs, the results, the epoch and the solver's path, and agrees with the report and the API.
def test_the_summary_beside_the_report_is_json_that_agrees_with_the_report(tmp_path):
    problem = _raise_file(tmp_path, epoch="<epoch>2026-03-20T14:38:17.85</epoch>")
    solved = _run(tmp_path, "solve", problem)
    assert solved.returncode == 0, solved.stderr
    summary = json.loads((tmp_path / "raise_report.json").read_text())
    report = (tmp_path / "raise_report.txt").read_text()
    assert "   <dm unit=kg>%.3f<dm>\n" % summary["results"]["propellant_kg"] in report
    assert "   <tof unit=day>%.3f</tof>\n" % summary["results"]["tof_days"] in report
    assert report.endswith("   <epoch>2026-03-20T14:38:17.850Z</epoch>\n</solution>\n")
    assert summary["epoch"] == "2026-03-20T14:38:17.850Z"
    assert summary["problem_file"] == os.path.realpath(problem)
    assert (summary["objective"], summary["constraint"], summary["imposed_duration_days"]) == (
        "MIN_TIME", "C_ORBIT", None)
    assert summary["inputs"]["spacecraft"] == {"name": "probe", "mass_kg": 1000.0, "thrust_N": 0.5,
                                               "isp_s": pytest.approx(3000.0, rel=1e-15)}
    assert summary["inputs"]["initial"]["a_m"] == 7000000.0 and summary["inputs"]["target"]["a_m"] == 9000000.0
    assert summary["solver"]["guess"] == "automatic" and summary["solver"]["result_code"] in (0, 4)
    assert summary["warnings"] == [] and summary["results"]["shadow_days"] == 0.0
    transfer = lt.Problem.from_xml(problem).solve()
    assert summary["results"]["tof_days"] == pytest.approx(transfer.tof_days, rel=1e-9)
    assert summary["solver"]["costates"] == pytest.approx(list(transfer.costates), rel=1e-6, abs=1e-9)


# Regression: the time column of the trajectory file was headed "t (MJD)" but holds days since the start, also with
# an epoch. The values and the column's width stay; the title says what they are.
def test_the_trajectory_files_time_column_is_what_its_header_says(tmp_path):
    problem = _raise_file(tmp_path, epoch="<epoch>2026-03-20</epoch>")
    solved = _run(tmp_path, "solve", problem)
    assert solved.returncode == 0, solved.stderr
    lines = (tmp_path / "raise_trajectory.txt").read_text().splitlines()
    assert lines[1].startswith("%  t-t0[days]                   sma[m]")
    rows = [line for line in lines if line.strip() and not line.startswith("%")]
    times = [float(row[:17]) for row in rows]
    summary = json.loads((tmp_path / "raise_report.json").read_text())
    assert times[0] == 0.0 and times[-1] == pytest.approx(summary["results"]["tof_days"], rel=1e-9)
    assert all(len(row[:17].strip()) <= 17 and row[17] == " " for row in rows)


# Regression: an output name with escape sequences or a line break (an XML 1.1 file can hold them) and a problem
# file's own name reached the terminal as they were. Every name is printed escaped.
def test_control_characters_of_names_never_reach_the_terminal(tmp_path):
    problem = _raise_file(tmp_path, name="evil\x1b[2J.xml", report="r&#x1b;[31m&#x0a;x.txt", version="1.1")
    kept = _run(tmp_path, "solve", "--keep-file-paths", problem)
    assert kept.returncode == 0, kept.stderr
    shown = kept.stdout + kept.stderr
    assert "\x1b" not in shown and "   report          r\\x1b[31m\\x0ax.txt\n" in shown
    assert "   figure          evil\\x1b[2J_transfer.png\n" in shown
    verbose = _run(tmp_path, "solve", "--verbose", problem)
    assert verbose.returncode == 0, verbose.stderr
    assert "\x1b" not in verbose.stdout + verbose.stderr


# Regression: "sweep --out /proc/1/x.csv" and an unwritable front's folder said a raw errno, the latter after solving
# and naming its temporary file. Each is said in words naming the user's file, before anything is solved.
@pytest.mark.parametrize("command", [["sweep", "--vary", "thrust=0.4,0.5"], ["front", "--to", "30"]])
def test_a_table_that_cannot_be_written_is_said_in_words_before_solving(tmp_path, command):
    problem = _raise_file(tmp_path)
    completed = _run(tmp_path, command[0], problem, *command[1:], "--out", "missing/x.csv",
                     timeout=REFUSED_AT_ONCE_S)
    assert completed.returncode == 2 and completed.stdout == ""
    assert completed.stderr == "error: cannot write missing/x.csv: No such file or directory\n"
