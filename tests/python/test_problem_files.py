"""The averaged model's validity rule on every path (scripts, the API, problem files), and the problem files as the API
reads them: missing files, names that are not UTF-8, output files kept in the output folder, values shown as given."""
import os
import shutil

import pytest

import _main
import lowthrust as lt
from lowthrust.problem import ProblemFileError

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GTO_GEO = os.path.join(ROOT, "examples", "gto_geo.xml")


def _gto_geo(**spacecraft):
    return lt.Problem(lt.Spacecraft(**dict(dict(mass_kg=1800.0, thrust_N=0.35, isp_s=1800.0), **spacecraft)),
                      initial=lt.Orbit.from_altitudes(35786.0, 250.0, 6.0, argp_deg=178.0),
                      target=lt.Orbit(42164.137, 0.0, 0.0), j2=False)


# --- The validity rule --------------------------------------------------------------------------------------------

# Regression: 100 N from the API gave a "transfer" of 0.43 days, and metres typed as km ended in "propagation failed"
# with no hint. Both are refused when the problem is made, naming the unit most likely mistaken in the API's names.
@pytest.mark.parametrize("make, message", [
    (lambda: _gto_geo(thrust_N=100.0), "thrust_N 100 gives 0.6 revolutions: the averaged model needs many; is the "
                                       "thrust in mN?"),
    (lambda: _gto_geo().replace(initial=lt.Orbit(a_km=24505900.0, e=0.725, i_deg=7.0)),
     "initial a_km 2.45059e+07 gives a thrust acceleration 8.7e+02 times the local gravity: the averaged model needs "
     "it small; are the initial orbit's lengths in metres?"),
    (lambda: _gto_geo().replace(body=lt.Body(398600.4418, 0.0, 6378.137)),
     "mu_m3s2 398600 gives 2e-07 revolutions: the averaged model needs many; is mu_m3s2 in km^3/s^2?"),
], ids=["100 N", "a_km in metres", "mu in km^3/s^2"])
def test_the_api_refuses_what_the_model_cannot_answer(make, message):
    with pytest.raises(ValueError) as raised:
        make()
    assert str(raised.value) == message


def test_scripts_and_problem_files_meet_the_same_rule(tmp_path):
    definition, context = _main.readXml(GTO_GEO)
    context.outputFilename = context.reportFilename = ""
    definition.spacecraft.propulsion.Fth = 350.0
    message = "thrust 350 N gives 0.2 revolutions: the averaged model needs many; is the thrust in mN?"
    with pytest.raises(ValueError, match="^%s$" % message.replace("?", r"\?")):
        _main.solve(definition, context, _main.LtProblemSolution(), False)
    assert _main.assessTransfer(definition)[:2] == ("refused", message)
    path = tmp_path / "mN.xml"
    path.write_text(open(GTO_GEO).read().replace("<thrust>0.35</thrust>", "<thrust>350</thrust>"))
    with pytest.raises(ValueError, match="mN.xml: thrust 350 N gives 0.2 revolutions"):
        lt.Problem.from_xml(str(path))


# Between the two limits the transfer is solved, and the problem, the transfer and the scripts' record say that the
# model is only approximate: 10 N take GTO to GEO in a few revolutions.
def test_a_doubtful_transfer_is_solved_with_its_warning():
    problem = _gto_geo(thrust_N=10.0)
    assert len(problem.warnings) == 1
    assert problem.warnings[0].startswith("thrust_N 10 gives about ")
    assert problem.warnings[0].endswith(" revolutions: the averaged model is approximate below 10")
    transfer = problem.solve()
    assert transfer.converged and transfer.warning is not None and transfer.revolutions < 10.0
    # The warning is the problem's, not carried over by replace() to a problem the model supports.
    assert problem.replace(spacecraft=problem.spacecraft.replace(thrust_N=0.35)).warnings == ()
    assert _gto_geo().solve().warning is None


# --- Problem files through the API ----------------------------------------------------------------------------------

# Regression: a missing file raised ValueError.
def test_a_missing_problem_file_raises_file_not_found():
    with pytest.raises(FileNotFoundError, match="missing.xml"):
        lt.Problem.from_xml("missing.xml")


def test_a_problem_file_with_errors_gives_every_message_and_the_most_specific_first(tmp_path):
    path = tmp_path / "typo.xml"
    path.write_text(open(GTO_GEO).read().replace("<thrust>0.35</thrust>", "<thurst>0.35</thurst>"))
    with pytest.raises(ProblemFileError) as raised:
        lt.Problem.from_xml(str(path))
    assert str(raised.value) == ("%s: spacecraft: no thrust element (is <thurst> a misspelling of <thrust>?) (and 1 "
                                 "more: An error occured when reading spacecraft)" % path)
    assert [severity for severity, _ in raised.value.messages] == ["error", "warning", "error"]


# Regression: a problem file whose name is not UTF-8 could not be read.
def test_a_problem_file_whose_name_is_not_utf8_is_read(tmp_path):
    name = os.path.join(str(tmp_path), os.fsdecode(b"prob\xff.xml"))
    shutil.copy(GTO_GEO, name)
    for path in (name, os.fsencode(name)):
        assert lt.Problem.from_xml(path).spacecraft.thrust_N == 0.35


# Regression: a problem file could send its outputs anywhere. They go into the output folder; names outside it are
# refused unless the caller keeps them, and a script's own choice of names is left alone.
def test_the_outputs_a_problem_file_names_stay_in_the_output_folder(tmp_path):
    problem = lt.Problem.from_xml(GTO_GEO, out_dir=str(tmp_path))
    assert problem.trajectory_file == os.path.join(str(tmp_path), "gto_geo_trajectory.txt")
    text = open(GTO_GEO).read()
    for name in ("/etc/victim.txt", "../victim.txt", "reports/../../victim.txt"):
        path = tmp_path / "hostile.xml"
        path.write_text(text.replace('filename="gto_geo_report.txt"', 'filename="%s"' % name))
        with pytest.raises(ValueError, match="the report file %r is outside the output folder" % name):
            lt.Problem.from_xml(str(path))
        assert lt.Problem.from_xml(str(path), keep_file_paths=True).report_file == name
    assert problem.replace(report_file="/tmp/chosen.txt").report_file == "/tmp/chosen.txt"
    definition, context = _main.readXml(str(path))
    assert context.reportFilename == "reports/../../victim.txt"


# Regression: reprs showed the float noise of unit conversions (isp_s=1799.9999999999998).
def test_reprs_show_values_as_given():
    problem = lt.Problem.from_xml(GTO_GEO)
    assert repr(problem.spacecraft) == "Spacecraft(mass_kg=1800.0, thrust_N=0.35, isp_s=1800.0)"
    assert repr(lt.Orbit(24505.9, 0.725, 7.0)) == (
        "Orbit(a_km=24505.9, e=0.725, i_deg=7.0, raan_deg=0.0, argp_deg=0.0)")
    # A minimum-propellant problem says so, with its imposed time of flight.
    assert repr(lt.Problem.from_xml(os.path.join(ROOT, "examples", "gto_geo_propellant.xml"))).endswith(
        "eclipses=False, objective='propellant', duration_days=154.07)")
