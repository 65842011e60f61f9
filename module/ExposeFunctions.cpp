#include "module/Expose.hpp"
#include "module/MessageLogging.hpp"
#include "module/SampleArrays.hpp"
#include "module/UnlockedComputation.hpp"

#include "orbit/Constants.hpp"

#include "drivers/InputCheck.hpp"
#include "drivers/ModelValidity.hpp"
#include "drivers/PropagateDriver.hpp"
#include "drivers/ResultCodes.hpp"
#include "drivers/ShootingSetup.hpp"
#include "drivers/SolveDriver.hpp"
#include "orbit/CalendarDate.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/SolutionReport.hpp"
#include "problem/XmlProblemReader.hpp"
#include "propagation/SampleCollector.hpp"

#include <boost/python.hpp>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace bp = boost::python;

namespace {

// The samples a solve returns: those of a solution, also of one whose output files could not be written; None
// otherwise.
bp::object solvedSamples(int result, const LtProblemSolution& solution, SampleCollector& samples) {
    const bool delivered = result == 0 || (solution.res == resultcode::outputFailed && samples.size() > 0);
    return delivered ? sampleArrays(samples) : bp::object();
}

// Every computation runs on copies of the script's records, taken while the interpreter lock is held: without the
// lock another thread may change a record (or free it) at any time, so the computation reads no Python-owned memory.
// A solve's results go into the script's solution record once the lock is held again; a call that raises leaves it
// as it was.
struct RecordCopies {
    RecordCopies(const LtProblemDefinition& definition, const LtProblemContext& context)
        : definition(definition), context(context) {}
    const LtProblemDefinition definition;
    const LtProblemContext context;
};

int solveOnCopies(const LtProblemDefinition& definition, const LtProblemContext& context, LtProblemSolution& solution,
                  bool verbose, SampleCollector* samples = nullptr,
                  const AveragedProblemNlp::Unknowns* warmStart = nullptr) {
    const RecordCopies copies(definition, context);
    LtProblemSolution result = solution;
    const int code = computeWithoutLock(
        [&] { return solveTransfer(copies.definition, copies.context, result, verbose, samples, warmStart); }, verbose);
    solution = result;
    return code;
}

// The final-state argument exists for the scripts' sake but accepts only None: its type has no converter, so None
// becomes a null pointer and any other value fails argument matching.
using FinalStateArgument = std::array<double, scriptVectorSize>;

int propagate(const LtProblemDefinition& definition, const LtProblemContext_& context, bool verbose,
              FinalStateArgument*) {
    const RecordCopies copies(definition, context);
    checkInputs(copies.definition, copies.context, InputUse::propagation);
    return computeWithoutLock(
        [&] {
            return propagateTransfer(copies.definition, copies.context, verbose, guessOf(copies.context), nullptr,
                                     scriptUnits);
        },
        verbose);
}

int solve(const LtProblemDefinition& definition, const LtProblemContext_& context, LtProblemSolution& solution,
          bool verbose) {
    return solveOnCopies(definition, context, solution, verbose);
}

// As solve, and the samples of the solution's trajectory (None when no solution was found).
bp::tuple solveTrajectory(const LtProblemDefinition& definition, const LtProblemContext_& context,
                          LtProblemSolution& solution, bool verbose) {
    SampleCollector samples;
    int result;
    { result = solveOnCopies(definition, context, solution, verbose, &samples); }
    return bp::make_tuple(result, solvedSamples(result, solution, samples));
}

// As solveTrajectory, from the seven unknowns of a solved neighbouring problem, unclipped, with the automatic strategy
// as the fallback.
bp::tuple solveFromStart(const LtProblemDefinition& definition, const LtProblemContext_& context,
                         LtProblemSolution& solution, const bp::object& start, bool verbose) {
    AveragedProblemNlp::Unknowns warmStart{};
    if (bp::len(start) != AveragedProblemNlp::unknownCount)
        throw std::invalid_argument("solveFromStart takes a start of 7 values (λa, λex, λey, λhx, λhy, λm, θ)");
    for (int i = 0; i < AveragedProblemNlp::unknownCount; ++i) {
        warmStart[i] = bp::extract<double>(start[i]);
        if (!std::isfinite(warmStart[i]))
            throw std::invalid_argument("the start of solveFromStart has values that are not finite");
    }
    SampleCollector samples;
    int result;
    { result = solveOnCopies(definition, context, solution, verbose, &samples, &warmStart); }
    return bp::make_tuple(result, solvedSamples(result, solution, samples));
}

// Propagates in the units of the problem's solve, so that a solve's costates give back its trajectory; the samples
// are None when the propagation failed.
bp::tuple propagateTrajectory(const LtProblemDefinition& definition, const LtProblemContext_& context, bool verbose) {
    SampleCollector samples;
    int result;
    {
        const RecordCopies copies(definition, context);
        checkInputs(copies.definition, copies.context, InputUse::propagation);
        result = computeWithoutLock(
            [&] { return propagateInTransferUnits(copies.definition, copies.context, verbose, &samples); }, verbose);
    }
    return bp::make_tuple(result, result > 0 ? sampleArrays(samples) : bp::object());
}

// Reads a problem file into a new definition and context and hands the reader's messages to Python's logging. A file
// with errors still gives both records, holding what could be read; an unknown representation or constraint name
// raises instead.
bp::tuple readXml(const std::string& filename) {
    LtProblemDefinition definition;
    LtProblemContext_ context;
    XmlProblemReader reader;
    MessageCollector collected;
    const auto logRead = [&] {
        {
            const MessageScope scope(collected, MessageLevel::detail);
            reader.sayMessages();
        }
        logMessages(collected);
    };
    try {
        reader.read(filename, definition, context);
    } catch (const LtException&) {
        logRead();
        throw;
    }
    logRead();
    return bp::make_tuple(definition, context);
}

// --- readProblem: the records with the reader's messages, nothing printed ------------------------------------------

const char* severityName(XmlProblemReader::Message::Severity severity) {
    return severity == XmlProblemReader::Message::Severity::warning ? "warning" : "error";
}

// A text of the core as a Python str. Names of files are bytes that need not be UTF-8; their bytes that are not come
// through as the interpreter's file-system decoding gives them (surrogate escapes), so that os.fsencode restores them.
bp::object fileSystemText(const std::string& text) {
    return bp::object(
        bp::handle<>(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape")));
}

// The read's errors and warnings as (severity, text) tuples in file order; an unknown name that ends the read is one
// of the errors rather than an exception. The file name may be given as bytes (a name that is not UTF-8).
bp::tuple readProblem(const std::string& filename) {
    LtProblemDefinition definition;
    LtProblemContext_ context;
    bp::list messages;
    {
        XmlProblemReader reader;
        try {
            reader.read(filename, definition, context);
        } catch (const LtException&) {
            // Among the messages.
        }
        for (const XmlProblemReader::Message& message : reader.messages())
            if (message.severity != XmlProblemReader::Message::Severity::note)
                messages.append(bp::make_tuple(severityName(message.severity), fileSystemText(message.text)));
    }
    return bp::make_tuple(definition, context, messages);
}

void exposeReadProblem() {
    bp::def("readProblem", &readProblem, bp::arg("filename"),
            "Read an XML problem file without printing: (definition, context, messages), messages being "
            "(severity, text) tuples, severity 'error' or 'warning', in file order. The name may be bytes (os.fsencode "
            "of a name that is not UTF-8). Threads: safe to call from several threads; the read holds the interpreter "
            "lock.");
}

// --- The averaged model's validity rule, for the Python API's checks ------------------------------------------------

const char* validityName(Validity validity) {
    switch (validity) {
    case Validity::valid:
        return "valid";
    case Validity::doubtful:
        return "doubtful";
    case Validity::refused:
        return "refused";
    }
    return "refused";
}

// (verdict, message, estimate): the verdict "valid", "doubtful" or "refused", its one-line message, and Edelbaum's
// estimate as a dict (delta_v_mps, burn_days, revolutions, acceleration_ratio). The inputs are checked as a solve
// checks them first.
bp::tuple assessTransfer(const LtProblemDefinition& definition, bool apiNames) {
    const LtProblemContext context;
    checkInputs(definition, context, InputUse::solve);
    const ValidityVerdict verdict = assessProblem(definition, apiNames ? InputNames::api : InputNames::problemFile);
    const TransferEstimate estimate = estimateTransfer(definition);
    bp::dict numbers;
    numbers["delta_v_mps"] = estimate.deltaV;
    numbers["burn_days"] = estimate.burnTime / constants::secondsPerDay;
    numbers["revolutions"] = estimate.revolutions;
    numbers["acceleration_ratio"] = estimate.accelerationRatio;
    return bp::make_tuple(validityName(verdict.validity), verdict.message, numbers);
}

void exposeLimits() {
    bp::scope module;
    // Limits the lowthrust package checks its arguments against, stated once here.
    module.attr("LOOSEST_TOLERANCE") = loosestTolerance;
    module.attr("MAXIMUM_SAMPLES_PER_REVOLUTION") = maximumSamplesPerRevolution;
}

void exposeValidity() {
    bp::def("assessTransfer", &assessTransfer, (bp::arg("definition"), bp::arg("api_names") = false),
            "The averaged model's verdict on a problem before it is solved: (verdict, message, estimate), verdict "
            "'valid', 'doubtful' (solved with a warning) or 'refused' (a solve raises ValueError with the message), "
            "estimate Edelbaum's (delta_v_mps, burn_days, revolutions, acceleration_ratio: thrust acceleration over "
            "the gravity at the largest apocentre). api_names: name the inputs as the lowthrust package does. Raises "
            "ValueError for inputs no solve can use. Threads: safe.");
}

// --- Dates: the Julian dates of the problem records' epoch, from the one conversion the reader uses ---------------

double julianDate(int year, int month, int day, int hour, int minute, double second) {
    const CalendarDate date{year, month, day, hour, minute, second};
    const std::string fault = dateFault(date);
    if (!fault.empty())
        throw std::invalid_argument("the date " + fault);
    return julianDay(date, JULIAN_DAY);
}

// The summary's name beside a report's, both as the file system names them: a str whose bytes need not be UTF-8
// (os.fsdecode's surrogate escapes).
bp::object summaryFileNameOf(const bp::object& report) {
    const bp::handle<> bytes(PyUnicode_EncodeFSDefault(report.ptr()));
    return fileSystemText(
        summaryFileName(std::string(PyBytes_AsString(bytes.get()), static_cast<std::size_t>(PyBytes_Size(bytes.get())))));
}

double julianDateOfIsoDate(const std::string& text) {
    const DateReading reading = readIsoDate(text);
    if (!reading.fault.empty())
        throw std::invalid_argument(reading.fault);
    return julianDay(reading.date, JULIAN_DAY);
}

void exposeDates() {
    bp::def("julianDay", &julianDate,
            (bp::arg("year"), bp::arg("month"), bp::arg("day"), bp::arg("hour") = 0, bp::arg("minute") = 0,
             bp::arg("second") = 0.0),
            "The Julian date of a date and time of day of the proleptic Gregorian calendar, years 1 to 9999, as the "
            "problem reader computes the epoch; raises ValueError saying which field is no part of a date. Threads: "
            "safe.");
    bp::def("julianDayOfIsoDate", &julianDateOfIsoDate, bp::arg("text"),
            "The Julian date of a UTC date written as the problem file's <epoch>: YYYY-MM-DD or "
            "YYYY-MM-DDThh:mm:ss[.s][Z]; raises ValueError saying what is wrong with any other text. Threads: safe.");
    bp::def("isoDateOfJulianDay", &isoDateText, bp::arg("julian_date"),
            "The ISO 8601 UTC text of a Julian date to the millisecond, 2026-03-20T14:38:17.850Z. Threads: safe.");
    bp::def("summaryFileName", &summaryFileNameOf, bp::arg("report"),
            "The name of the JSON summary that a solve writes beside the solution report of this name: the report's "
            "with .json for its extension. Threads: safe.");
}

} // namespace

// What the docstring of every computing function says of threads.
const std::string computationThreads =
    " Threads: safe to call from several threads at once, on shared records too. The call copies the records it is "
    "given while it holds the interpreter lock, then computes on its copies without the lock (other threads run), so "
    "a record changed by another thread meanwhile changes nothing in the computation. _main.interrupt() stops it with "
    "KeyboardInterrupt, as Ctrl-C does on the main thread. With verbose, its messages (progress, the solver "
    "monitor's lines, failures) go to the logger 'lowthrust._main' when it is over, in the calling thread; without, "
    "it produces none.";

// As the computing functions', for the functions that write into a solution record.
const std::string solutionThreads = computationThreads +
                                    " The solution record receives the results when the computation is over, with "
                                    "the lock held; a call that raises leaves it as it was.";

void exposeFunctions() {
    // Scripts see each function's Python signature and docstring; the C++ signature means nothing to them.
    const bp::docstring_options docstrings(true, true, false);
    bp::def("propagate", &propagate, ("Propagate a minimum-time solution." + computationThreads).c_str());
    bp::def("solve", &solve,
            ("Solve the low-thrust average minimum-time optimal control problem." + solutionThreads).c_str());
    bp::def("readXml", &readXml,
            "Read XML problem context file into new records (definition, context); the reader's messages go to the "
            "logger 'lowthrust._main'. The name may be bytes (os.fsencode of a name that is not UTF-8). Threads: safe "
            "to call from several threads; the read holds the interpreter "
            "lock.");
    exposeReadProblem();
    exposeValidity();
    exposeLimits();
    exposeDates();
    bp::def("solveTrajectory", &solveTrajectory,
            ("Solve as solve does (writing the files the context names) and return (result, samples): samples is a "
             "dict of 1-D float64 arrays of the solution's trajectory, outputNbOfPoints per revolution, or None when "
             "no solution was found. Keys: t_days (days from the start), a_m (m), ex, ey, hx, hy, L_rad (true "
             "longitude swept, rad), mass_kg (kg), lambda_a, lambda_ex, lambda_ey, lambda_hx, lambda_hy, lambda_L, "
             "lambda_m (costates as solved), thrust_level, uT, uN, uW (unit thrust direction in the local frame), "
             "psi_deg, xi_deg (its angles in and out of the orbit plane, deg), shadow_fraction (share of the "
             "revolution's period in the shadow, 0 without eclipses). The arrays share one block of memory, freed "
             "with the last of them. A solution whose files could not be written (res 92, the reason in the "
             "record's failure) still gives its samples." +
             solutionThreads)
                .c_str());
    bp::def("solveFromStart", &solveFromStart,
            ("Solve as solveTrajectory does, starting from the seven unknowns (lambda_a, lambda_ex, lambda_ey, "
             "lambda_hx, lambda_hy, lambda_m, theta) of a solved neighbouring problem, not clipped, and falling back "
             "to the automatic guess when that start fails; the context's guess and restarts are ignored. Returns "
             "(result, samples)." +
             solutionThreads)
                .c_str());
    bp::def("propagateTrajectory", &propagateTrajectory,
            ("Propagate the context's costate guess and initguess_duration in the units in which the problem is "
             "solved (the costates and theta of a solve reproduce its trajectory), writing the trajectory file the "
             "context names, and return (result, samples): result 1 end reached, 0 propagation error, -1 samples "
             "refused or file not written; samples as solveTrajectory gives them, or None when result is not "
             "positive." +
             computationThreads)
                .c_str());
}
