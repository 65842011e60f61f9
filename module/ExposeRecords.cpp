/*
 * Registers the module's record classes with Boost.Python: the problem context, the problem
 * definition, thruster and spacecraft data, the solution and the orbital state. Most fields become
 * plain attributes. A few go through wrappers that check the value first: the initial guess, the
 * file names and the objective code. A refused value raises ValueError or TypeError by setting the
 * Python error and calling throw_error_already_set, and leaves the record unchanged. Nested
 * records come back as references tied to their owner, while element sets and the solution array
 * come back as new lists. exposeRecords is the one entry point, and it calls the per-class
 * functions.
 */
#include "module/Expose.hpp"

#include "orbit/Frame.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/Objectives.hpp"

#include <boost/python.hpp>

#include <string>

namespace bp = boost::python;

namespace {

using Guess = LtProblemContext::Guess;

// A getter that hands out the member record itself, so that changing an attribute of the result changes the owner
// (which stays alive as long as the result does).
template <class Owner, class Member> bp::object referenceGetter(Member Owner::*member) {
    // return_internal_reference keeps the owner alive through the returned object, so assigning
    // to, say, definition.spacecraft.mass writes into the definition; the setter paired with this
    // getter copies a whole record in instead.
    return bp::make_getter(member, bp::return_internal_reference<>());
}

// The guess comes back as a new list through the seven-value array conversion, so changing that
// list leaves the context unchanged.
Guess readInitialGuess(const LtProblemContext_& context) {
    return context.getInitialGuess();
}

// The list form converts every element before it changes anything, so a failed conversion leaves the guess as it was.
Guess guessFromList(const bp::list& values) {
    // Any object with a length passes here; only the count decides, so a list of six values raises
    // before a single element is read.
    const bp::ssize_t count = bp::len(values);
    Guess guess;
    if (count != static_cast<bp::ssize_t>(guess.size())) {
        const std::string message = "setInitialGuess takes a list of 7 values, got " + std::to_string(count);
        PyErr_SetString(PyExc_ValueError, message.c_str());
        bp::throw_error_already_set();
    }
    // bp::extract<double> raises TypeError on an element that is not a number; the local guess is
    // then dropped and the context is never touched.
    for (bp::ssize_t k = 0; k < count; ++k)
        guess[k] = bp::extract<double>(values[k]);
    return guess;
}

// Assignment goes through the module's conversion of sequences to the seven-value array, which reports on standard
// output why it refuses an object.
void assignInitialGuess(LtProblemContext_& context, const bp::object& values) {
    // check() runs the registered acceptance test, which refuses anything that is not a sequence
    // of exactly seven convertible numbers, for example a tuple of six floats or a string.
    bp::extract<Guess> guess(values);
    if (!guess.check()) {
        PyErr_SetString(PyExc_TypeError, "initguess takes a sequence of 7 numbers");
        bp::throw_error_already_set();
    }
    // guess() builds the array only after check() has succeeded, so the setter either replaces all
    // seven values or none.
    context.setInitialGuess(guess());
}

// Reached for a single argument that Boost.Python can take as a list; tuples and other sequences
// do not match this overload.
void setInitialGuessFromList(LtProblemContext_& context, const bp::list& values) {
    context.setInitialGuess(guessFromList(values));
}

// Reached when seven separate numbers are passed, and the order of the parameters is the order of
// the guess.
void setInitialGuessFromNumbers(LtProblemContext_& context, double lambdaA, double lambdaEx, double lambdaEy,
                                double lambdaHx, double lambdaHy, double theta, double lambdaM) {
    context.setInitialGuess(lambdaA, lambdaEx, lambdaEy, lambdaHx, lambdaHy, theta, lambdaM);
}

// The template argument picks the member, so one reader serves both file names and returns a copy
// of the string.
template <std::string LtProblemContext::*name> std::string readFileName(const LtProblemContext_& context) {
    return context.*name;
}

// The C library would take a NUL character for the end of the name, and write another file.
template <std::string LtProblemContext::*name>
void assignFileName(LtProblemContext_& context, const std::string& value, const char* what) {
    // Only an embedded NUL is refused; an empty name is accepted and stored as it is.
    if (value.find('\0') != std::string::npos) {
        const std::string message = std::string(what) + " holds a NUL character";
        PyErr_SetString(PyExc_ValueError, message.c_str());
        bp::throw_error_already_set();
    }
    // Assigned only after the check, so a refused name leaves the old one in place.
    context.*name = value;
}

// The field name is passed along so that the error message names the attribute the script set.
void assignOutputFilename(LtProblemContext_& context, const std::string& value) {
    assignFileName<&LtProblemContext::outputFilename>(context, value, "outputFilename");
}

void assignReportFilename(LtProblemContext_& context, const std::string& value) {
    assignFileName<&LtProblemContext::reportFilename>(context, value, "reportFilename");
}

// Scripts see the objective as an integer, the code of a registered objective (problem/Objectives.hpp).
int readObjective(const LtProblemDefinition& definition) {
    return definition.objtype;
}

void assignObjective(LtProblemDefinition& definition, int objective) {
    // Codes that objectiveEntry does not know are refused before the cast, so objtype can only
    // ever hold a registered code.
    if (!objectiveEntry(objective)) {
        std::string codes;
        for (const ObjectiveEntry& entry : registeredObjectives())
            codes += (codes.empty() ? "" : " or ") + std::to_string(entry.code) + " (" + entry.meaning + ")";
        PyErr_SetString(PyExc_ValueError, ("objtype must be " + codes).c_str());
        bp::throw_error_already_set();
    }
    definition.objtype = static_cast<OBJECTIVE_TYPE>(objective);
}

// Read-only views of a State's element sets, as new lists of six floats.
template <State::Elements State::*block> bp::list readElements(const State& state) {
    bp::list values;
    for (double value : state.*block)
        values.append(value);
    return values;
}

// Returned by value and converted to a new list by the seven-value array converter; the property
// has no setter, so scripts cannot write the solution array.
std::array<double, 7> readSolution(const LtProblemSolution& solution) {
    return solution.solution;
}

// copy.copy and copy.deepcopy of a record: records hold values only, so both are the C++ copy.
template <class Record> Record copyOf(const Record& record) {
    return record;
}

// The memo dict is ignored: with no nested Python objects there is nothing to share between
// copies.
template <class Record> Record deepCopyOf(const Record& record, const bp::object& /*memo*/) {
    return record;
}

// Used for the context, the definition and the solution; the thruster, spacecraft and state
// classes get no copy hooks here.
template <class Record> void exposeCopies(bp::class_<Record>& record) {
    record.def("__copy__", &copyOf<Record>).def("__deepcopy__", &deepCopyOf<Record>);
}

// What the docstring of every record says of threads.
constexpr const char* recordThreads =
    "Threads: fields may be read and changed from several threads (each access holds the interpreter lock); the "
    "functions of this module copy the records they are given before they compute, so a record changed while a "
    "call runs changes nothing in that call.";

// Every attribute maps to a field of the C++ context; only the initial guess and the two file
// names go through the checked wrappers above.
void exposeContext() {
    // Overloads are tried from the last registered to the first: the seven-number form first, then the list form.
    bp::class_<LtProblemContext_> context("LtProblemContext", recordThreads, bp::init<>());
    exposeCopies(context);
    // initguess and getInitialGuess share one reader; the property setter takes any sequence,
    // while setInitialGuess takes a list or seven numbers.
    context.def_readwrite("sProblemName", &LtProblemContext_::sProblemName)
        .def_readwrite("initGuessMultiStart", &LtProblemContext_::initGuessMultiStart)
        .def_readwrite("initGuessMultiStartMaxAttempts", &LtProblemContext_::initGuessMultiStartMaxAttempts)
        .add_property("initguess", &readInitialGuess, &assignInitialGuess)
        .def_readwrite("initguess_duration", &LtProblemContext_::initguess_duration)
        .def("getInitialGuess", &readInitialGuess)
        .def("setInitialGuess", &setInitialGuessFromList)
        .def("setInitialGuess", &setInitialGuessFromNumbers)
        .def_readwrite("rTol", &LtProblemContext_::rTol)
        .def_readwrite("maxIter", &LtProblemContext_::maxIter)
        .def_readwrite("verbose", &LtProblemContext_::verbose)
        .add_property("outputFilename", &readFileName<&LtProblemContext::outputFilename>, &assignOutputFilename)
        .def_readwrite("outputFormat", &LtProblemContext_::outputFormat)
        .def_readwrite("outputCostates", &LtProblemContext_::outputCostates)
        .def_readwrite("outputNbOfPoints", &LtProblemContext_::outputNbOfPoints)
        .add_property("reportFilename", &readFileName<&LtProblemContext::reportFilename>, &assignReportFilename)
        .def_readwrite("automaticGuess", &LtProblemContext_::automaticGuess);
}

// The three nested records (spacecraft, state0, statef) use the reference getter, so attribute
// changes on them reach the definition.
void exposeDefinition() {
    bp::class_<LtProblemDefinition> definition("LtProblemDefinition", recordThreads, bp::init<>());
    exposeCopies(definition);
    definition.add_property("objtype", &readObjective, &assignObjective)
        .def_readwrite("constraintType", &LtProblemDefinition::constraintType)
        .def_readwrite("dynamicalFormulation", &LtProblemDefinition::dynamicalFormulation)
        .add_property("spacecraft", referenceGetter(&LtProblemDefinition::spacecraft),
                      bp::make_setter(&LtProblemDefinition::spacecraft))
        .def_readwrite("mu", &LtProblemDefinition::mu)
        .def_readwrite("cj2", &LtProblemDefinition::cj2)
        .def_readwrite("radius", &LtProblemDefinition::radius)
        .add_property("state0", referenceGetter(&LtProblemDefinition::state0),
                      bp::make_setter(&LtProblemDefinition::state0))
        .add_property("statef", referenceGetter(&LtProblemDefinition::statef),
                      bp::make_setter(&LtProblemDefinition::statef))
        .def_readwrite("epoch", &LtProblemDefinition::epoch)
        .def_readwrite("eclipses", &LtProblemDefinition::eclipses)
        .def_readwrite("transferDuration", &LtProblemDefinition::transferDuration);
}

// Neither class gets a default constructor, so scripts must pass the constructor arguments listed
// in the bp::init signatures.
void exposeVehicle() {
    bp::class_<ThrusterData>("ThrusterData", recordThreads, bp::init<double, double>())
        .def_readwrite("Fth", &ThrusterData::Fth)
        .def_readwrite("g0Isp", &ThrusterData::g0Isp)
        .def_readwrite("eff", &ThrusterData::eff)
        .def_readwrite("maxSEPFth", &ThrusterData::maxSEPFth)
        .def_readwrite("rscale", &ThrusterData::rscale);

    bp::class_<SpacecraftData>("SpacecraftData", recordThreads, bp::init<std::string, ThrusterData, double>())
        .def_readwrite("name", &SpacecraftData::name)
        .add_property("propulsion", referenceGetter(&SpacecraftData::propulsion),
                      bp::make_setter(&SpacecraftData::propulsion))
        .def_readwrite("mass", &SpacecraftData::mass);
}

// Fields bound with def_readonly raise AttributeError on assignment, while the others can be
// changed by scripts.
void exposeSolution() {
    bp::class_<LtProblemSolution> solution("LtProblemSolution", recordThreads, bp::init<>());
    exposeCopies(solution);
    solution.def_readwrite("sProblemName", &LtProblemSolution::sProblemName)
        .def_readwrite("dvcost", &LtProblemSolution::dvcost)
        .def_readonly("duration", &LtProblemSolution::duration)
        .def_readwrite("nbRevolutions", &LtProblemSolution::nbRevolutions)
        .add_property("solution", &readSolution)
        .def_readonly("finalLongitude", &LtProblemSolution::finalLongitude)
        .def_readwrite("res", &LtProblemSolution::res)
        .def_readonly("evaluations", &LtProblemSolution::evaluations)
        .def_readwrite("shadowDuration", &LtProblemSolution::shadowDuration)
        .def_readwrite("eclipseRevolutions", &LtProblemSolution::eclipseRevolutions)
        .def_readonly("minimumDuration", &LtProblemSolution::minimumDuration)
        .def_readonly("minimumTimePropellant", &LtProblemSolution::minimumTimePropellant)
        .def_readonly("savingPerDay", &LtProblemSolution::savingPerDay)
        .def_readonly("warning", &LtProblemSolution::warning)
        .def_readonly("failure", &LtProblemSolution::failure);
}

// Each orbital element except mass is reachable both as a setter method and as a property that
// calls the same C++ setter.
void exposeState() {
    // No frame class is exposed, so the frame argument accepts only None.
    bp::class_<State>("State", recordThreads, bp::init<>())
        .def(bp::init<double, double, double, double, double, double, const Frame*, double>())
        .def_readwrite("type", &State::type)
        .def_readwrite("mass", &State::mass)
        .def("setMass", &State::setMass)
        .def("getSma", &State::getSma)
        .def("setSma", &State::setSma)
        .add_property("sma", &State::getSma, &State::setSma)
        .def("setInclination", &State::setInclination)
        .add_property("inclination", &State::getInclination, &State::setInclination)
        .def("setEccentricity", &State::setEccentricity)
        .add_property("eccentricity", &State::getEccentricity, &State::setEccentricity)
        .def("setArgumentOfPericenter", &State::setArgumentOfPericenter)
        .add_property("argumentOfPericenter", &State::getArgumentOfPericenter, &State::setArgumentOfPericenter)
        .def("setRightAscensionOfAscendingNode", &State::setRightAscensionOfAscendingNode)
        .add_property("rightAscensionOfAscendingNode", &State::getRightAscensionOfAscendingNode,
                      &State::setRightAscensionOfAscendingNode)
        .add_property("keplerian", &readElements<&State::keplerian>)
        .add_property("equinoctialA", &readElements<&State::equinoctialA>)
        .add_property("equinoctialP", &readElements<&State::equinoctialP>)
        .add_property("cartesian", &readElements<&State::cartesian>);
}

} // namespace

// Each class is registered exactly once per call, in this order.
void exposeRecords() {
    exposeContext();
    exposeDefinition();
    exposeVehicle();
    exposeSolution();
    exposeState();
}
