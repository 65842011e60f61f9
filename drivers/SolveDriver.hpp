#pragma once

#include "control/AveragedProblemNlp.hpp"

struct LtProblemDefinition;
struct LtProblemContext;
struct LtProblemSolution;
class SampleSink;

// Solves the averaged minimum-time transfer of a problem: builds the averaged dynamics, the terminal constraint and
// the shooting problem, runs the damped Newton solver from the context's guess and, when the context allows it,
// from random restarts; on success propagates the solution once (streaming its samples to the trajectory file the
// context names and to `samples` when given), fills the solution record, prints a summary when verbose and writes the
// solution report.
//
// Changes neither the definition nor the context. Returns 0 when a solution was found and its outputs
// written, −1 otherwise. The solution record then receives the last solver code, resultcode::finalPropagationFailed
// when the propagation of the solution failed, or resultcode::outputFailed when the samples were refused (too many
// per revolution, found before solving) or a file could not be written; only the record of a solution whose report
// failed holds the solution too. Throws LtException "Unknown constraint type!" for a constraint type without a class.
//
// A warm start (the seven unknowns of a solved neighbouring problem) is solved from unclipped before anything else, and
// the automatic strategy takes over when it fails; the context's guess and restart settings are then ignored.
int solveTransfer(const LtProblemDefinition& definition, const LtProblemContext& context, LtProblemSolution& solution,
                  bool verbose, SampleSink* samples = nullptr, const AveragedProblemNlp::Unknowns* warmStart = nullptr);
