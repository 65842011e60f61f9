"""The script API of the module: names, defaults, conversions, reference semantics and errors."""
import math

import pytest

import _main


def test_registered_names_and_enumeration_values():
    for name in ("LtProblemContext", "LtProblemDefinition", "ThrusterData", "SpacecraftData", "LtProblemSolution",
                 "State", "TerminalConstraintType", "OrbitRepresentation"):
        assert hasattr(_main, name)
    constraints = {"C_ENERGY": 0, "C_ORBIT": 1, "C_SMA_ECC_INC": 2, "C_SMA_ECC_INC_AOP": 3, "C_SMA_ECC_INC_RAAN": 4}
    assert {k: int(v) for k, v in _main.TerminalConstraintType.names.items()} == constraints
    for name, value in constraints.items():
        assert getattr(_main, name) is getattr(_main.TerminalConstraintType, name)
        assert getattr(_main, name) == value
    assert dict(_main.OrbitRepresentation.names) == {"D_EQUINOCTIAL": _main.D_EQUINOCTIAL,
                                                     "D_KEPLERIAN": _main.D_KEPLERIAN}
    assert _main.D_EQUINOCTIAL == 4 and _main.D_KEPLERIAN == 1
    assert isinstance(_main.C_ORBIT, int)


def test_record_defaults():
    context = _main.LtProblemContext()
    assert context.sProblemName == ""
    assert context.initGuessMultiStart is False
    assert context.initGuessMultiStartMaxAttempts == 0
    assert context.initguess == [0.0] * 7 and context.initguess_duration == 0.0
    assert context.rTol == 1e-8 and context.maxIter == 100 and context.verbose == 0
    assert context.outputFilename == "" and context.reportFilename == ""
    assert context.outputFormat == _main.D_EQUINOCTIAL and isinstance(context.outputFormat, _main.OrbitRepresentation)
    assert context.outputCostates is True and context.outputNbOfPoints == 100

    definition = _main.LtProblemDefinition()
    assert definition.objtype == 0
    assert definition.constraintType == _main.C_ENERGY
    assert definition.dynamicalFormulation == 0
    assert (definition.mu, definition.cj2, definition.radius) == (0.0, 0.0, 0.0)
    spacecraft = definition.spacecraft
    assert (spacecraft.name, spacecraft.mass) == ("", 1.0)
    assert (spacecraft.propulsion.Fth, spacecraft.propulsion.g0Isp, spacecraft.propulsion.eff) == (0.0, 0.0, 1.0)
    for state in (definition.state0, definition.statef):
        assert state.type == 0 and state.mass == 0.0 and state.sma == 0.0

    solution = _main.LtProblemSolution()
    assert (solution.sProblemName, solution.dvcost, solution.duration, solution.nbRevolutions) == ("", 0.0, 0.0, 0.0)
    assert solution.solution == [0.0] * 7 and solution.finalLongitude == 0.0 and solution.res == 0

    thruster = _main.ThrusterData(0.5, 20.0)
    assert (thruster.Fth, thruster.g0Isp, thruster.eff, thruster.maxSEPFth, thruster.rscale) == (0.5, 20.0, 1.0, 0.0, 1.0)
    spacecraft = _main.SpacecraftData("probe", thruster, 1500.0)
    assert (spacecraft.name, spacecraft.mass, spacecraft.propulsion.Fth) == ("probe", 1500.0, 0.5)


@pytest.mark.parametrize("make", [
    lambda: _main.ThrusterData(),
    lambda: _main.ThrusterData(1.0),
    lambda: _main.SpacecraftData(),
    lambda: _main.SpacecraftData("x", 1.0, 2.0),
    lambda: _main.State(1.0, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0),
    lambda: _main.State(1.0, 0.1, 0.0, 0.0, 0.0, 0.0, "EME2000", 1.0),
    lambda: _main.LtProblemContext().setInitialGuess((1, 2, 3, 4, 5, 6, 7)),
    lambda: _main.LtProblemContext().setInitialGuess(1, 2, 3),
    lambda: _main.LtProblemDefinition(1),
])
def test_calls_matching_no_signature_raise_argument_errors(make):
    with pytest.raises(TypeError) as raised:
        make()
    assert type(raised.value).__name__ == "ArgumentError"
    assert "did not match C++ signature" in str(raised.value)


def test_initial_guess_forms():
    context = _main.LtProblemContext()
    context.setInitialGuess(1, 2, 3, 4, 5, 6, 7)
    assert context.initguess == [1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 6.0]
    assert context.initguess_duration == 6.0

    context.setInitialGuess([10, 20, 30, 40, 50, 60, 70])
    assert context.initguess == [10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0]
    assert context.initguess_duration == 6.0  # the list form leaves the θ guess alone

    returned = context.getInitialGuess()
    returned[0] = -1.0
    context.initguess[1] = -1.0
    assert context.getInitialGuess() == [10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0]

    context.initguess = (1, 2, 3, 4, 5, 6, 7)
    assert context.initguess == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0]


@pytest.mark.parametrize("values, error", [
    ([1, 2, 3], ValueError),
    (list(range(8)), ValueError),
    ([], ValueError),
    ([1, 2, 3, 4, 5, 6, "x"], TypeError),
    ([1, 2, 3, 4, 5, 6, None], TypeError),
])
def test_malformed_guesses_raise_and_change_nothing(values, error):
    context = _main.LtProblemContext()
    context.setInitialGuess(1, 2, 3, 4, 5, 6, 7)
    with pytest.raises(error):
        context.setInitialGuess(values)
    with pytest.raises(TypeError, match="initguess takes a sequence of 7 numbers"):
        context.initguess = values
    assert context.initguess == [1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 6.0]


class _SizedButNotIterable:
    def __len__(self):
        return 7

    def __getitem__(self, index):
        return 1.0

    __iter__ = None


@pytest.mark.parametrize("values, lines", [
    ([1, 2, 3, 4, 5, 6, 7], ["all_elements_convertible OK", "check"]),
    ((1.5,) * 7, ["all_elements_convertible OK", "check"]),
    (range(7), ["all_elements_convertible OK"]),
    ((1.0,) * 8, ["from_python_sequence fail (check_size)"]),
    ("abcdefg", ["from_python_sequence fail"]),
    (b"abcdefg", ["from_python_sequence fail"]),
    (5, ["from_python_sequence fail"]),
    (iter([1.0] * 7), ["from_python_sequence fail (obj_size < 0)"]),
    ([1, 2, 3, 4, 5, 6, "x"], ["all_elements_convertible FAIL", "from_python_sequence fail (all_elements_convertible)"]),
    (_SizedButNotIterable(), ["from_python_sequence fail (not iterable)"]),
    (_main.State(), ["from_python_sequence fail"]),
])
def test_sequence_conversion_reports_its_checks(core_log, values, lines):
    context = _main.LtProblemContext()
    try:
        context.initguess = values
    except TypeError:
        pass
    assert core_log.text().splitlines() == lines


def test_record_fields_read_as_references_and_assign_as_copies():
    definition = _main.LtProblemDefinition()
    definition.spacecraft.mass = 1234.0
    assert definition.spacecraft.mass == 1234.0
    definition.spacecraft.propulsion.Fth = 0.3
    assert definition.spacecraft.propulsion.Fth == 0.3
    definition.state0.mass = 99.0
    definition.statef.setSma(4.2e7)
    assert definition.state0.mass == 99.0 and definition.statef.sma == 4.2e7

    # The returned record keeps its owner alive.
    state = definition.state0
    del definition
    assert state.mass == 99.0

    definition = _main.LtProblemDefinition()
    spacecraft = _main.SpacecraftData("probe", _main.ThrusterData(0.2, 3e4), 800.0)
    definition.spacecraft = spacecraft
    spacecraft.mass = 1.0
    assert definition.spacecraft.mass == 800.0 and definition.spacecraft.name == "probe"


def test_attribute_types_and_access():
    context = _main.LtProblemContext()
    context.outputFormat = _main.D_KEPLERIAN
    assert context.outputFormat == _main.D_KEPLERIAN
    with pytest.raises(TypeError):
        context.outputFormat = 1  # only the enumeration converts
    with pytest.raises(TypeError):
        _main.LtProblemDefinition().constraintType = _main.D_KEPLERIAN
    with pytest.raises(OverflowError):
        context.maxIter = 2 ** 40

    solution = _main.LtProblemSolution()
    with pytest.raises(AttributeError):
        solution.duration = 1.0
    with pytest.raises(AttributeError):
        solution.solution = [0.0] * 7
    with pytest.raises(AttributeError):
        _main.State().cartesian = [0.0] * 6

    definition = _main.LtProblemDefinition()
    definition.objtype = _main.MIN_PROPELLANT
    assert definition.objtype == 1
    with pytest.raises(ValueError):
        definition.objtype = 2
    assert definition.objtype == _main.MIN_PROPELLANT


def test_numbers_are_stored_unchanged():
    definition = _main.LtProblemDefinition()
    for value in (float("nan"), float("inf"), -1e308, 1e308, -0.0):
        definition.mu = value
        assert (math.isnan(value) and math.isnan(definition.mu)) or definition.mu == value
    context = _main.LtProblemContext()
    context.initGuessMultiStartMaxAttempts = -5
    context.setInitialGuess(float("nan"), 0, 0, 0, 0, float("inf"), 0)
    assert context.initGuessMultiStartMaxAttempts == -5
    assert math.isnan(context.initguess[0]) and context.initguess_duration == float("inf")


def test_state_type_reads_unnamed_values():
    assert _main.State(7e6, 0.0, 0.0, 0.0, 0.0, 0.0, None, 3.986e14).type == 63
    assert _main.State().type == 0


def test_system_errors_reach_scripts_as_runtime_errors(capfd):
    with pytest.raises(RuntimeError) as raised:
        _main.State(7.0, 1.2, 0.0, 0.0, 0.0, 0.0, None, 1.0)
    assert str(raised.value) == ("** ERROR KeplerianOrbit ORBIT_A_E_MISMATCH_WITH_CONIC_TYPE sma=7.000000, e=1.200000\n"
                                 "   sma should be < 0 if e > 1.\n")
    assert capfd.readouterr() == ("", "")  # nothing printed, the message being the error's


def test_the_objectives_and_result_codes_are_the_extensions_own():
    """The package takes the objectives' names and codes, the result codes and the reader's mu from the extension,
    which takes them from the core's registries: a problem file, the report and scripts name an objective alike."""
    import lowthrust as lt
    from lowthrust.constants import READER_KEPLERIAN_MU

    assert lt.OBJECTIVES == {"time": _main.MIN_TIME, "propellant": _main.MIN_PROPELLANT}
    assert {name: entry["report_name"] for name, entry in _main.OBJECTIVE_ENTRIES.items()} == {
        "time": "MIN_TIME", "propellant": "MIN_PROPELLANT"}
    assert [entry["imposes_duration"] for entry in _main.OBJECTIVE_ENTRIES.values()] == [False, True]
    assert _main.RESULT_CODES["durationTooShort"] == 93 and _main.RESULT_CODES["solved"] == 0
    assert READER_KEPLERIAN_MU == _main.READER_KEPLERIAN_MU == 3.9860064e14
    definition = _main.LtProblemDefinition()
    with pytest.raises(ValueError, match=r"^objtype must be 0 \(minimum time\) or 1 \(minimum propellant\)$"):
        definition.objtype = 7
    assert definition.objtype == _main.MIN_TIME
