#pragma once

#include "control/AveragedProblemNlp.hpp"
#include "problem/UnitRecord.hpp"

#include <array>
#include <string>

struct LtProblemDefinition;
struct LtProblemContext;
class SampleSink;

// Units of a propagation started from a script: the canonical units are SI.
constexpr UnitRecord scriptUnits{1.0, 1.0, 1.0, 1.0, 1.0, 1.0};

// The values of the state–costate vector that scripts and the monitor see; the eclipse components after them are the
// propagation's own.
constexpr int scriptVectorSize = 16;

// Result of a propagation whose samples were refused or whose trajectory file could not be written.
constexpr int outputFailure = -1;

// Limits of a sampled trajectory, against requests that would fill the disk or the memory: samples per revolution,
// and samples in all (a trajectory file line is about 300 bytes).
constexpr int maximumSamplesPerRevolution = 10000;
constexpr double maximumSampleCount = 1e6;

// Says the message of an output file that could not be written.
void reportWriteFailure();

// Whether a trajectory of `revolutions` revolutions (0 when not yet known) sampled `samplesPerRevolution` times per
// revolution stays within the limits; says why not otherwise, and gives the reason, naming the limit passed, to
// `why` when given. With 0 or less samples per revolution every integration step is a sample, which the propagator's
// step limit bounds.
bool acceptSampling(int samplesPerRevolution, double revolutions, std::string* why = nullptr);

// Propagates the averaged equations of a problem from s = 0 to 1, starting from the initial state of the definition
// and the costates and θ of `unknowns` (a solve's solution, or a script's guess), and streams the samples
// (context.outputNbOfPoints per revolution) to the trajectory file named in the context, when one is, and to
// `samples`, when given. The dynamics are given the first five units of `scales`; the initial semi-major axis and
// mass are divided by DU and the mass unit.
//
// Returns the propagator's result (1 end reached, 2 stopped by an event), 0 when the propagation raised an error
// (reported on the message channel; no file is left), or outputFailure when the samples were refused (acceptSampling)
// or the file could not be written (reported as "   Failed writing solution to file!"); a refusal and a file that
// cannot be created or has an unknown format are found before anything is propagated. When finalVector (STATE_SIZE
// values) is given it receives the final state of a propagation that ran, whatever its result, with the semi-major axis
// in metres and the mass in kilograms. Errors of building the objects leave the call.
//
// With `writeFailure` given, a trajectory file that cannot be written stops nothing: the propagation runs on for the
// samples and its result is returned, and writeFailure receives "cannot write <file>: <the system's reason>" (empty
// when the file was written). A refusal of the samples also goes there.
int propagateTransfer(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose,
                      const AveragedProblemNlp::Unknowns& unknowns, double* finalVector, const UnitRecord& scales,
                      SampleSink* samples = nullptr, std::string* writeFailure = nullptr);

// The message of an output file that could not be written, for the user: "cannot write <path>: <reason>".
std::string writeFailureText(const std::string& path, const std::string& reason);

// propagateTransfer of the context's guess in the units in which the problem's transfer is solved (transferUnits):
// the costates and θ of a solve, given as the context's guess, reproduce that solve's trajectory. Throws LtException
// when the problem gives no units (no target orbit, no mass, no μ or no thrust).
int propagateInTransferUnits(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose,
                             SampleSink* samples = nullptr);
