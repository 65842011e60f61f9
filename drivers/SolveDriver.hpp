#pragma once

#include "control/AveragedProblemNlp.hpp"

struct LtProblemDefinition;
struct LtProblemContext;
struct LtProblemSolution;
class SampleSink;

// Solves the averaged minimum-time transfer of a problem: builds the averaged dynamics, the terminal constraint and
// the shooting problem, runs the damped Newton solver from the context's guess and, when the context allows it,
// from random restarts; on success propagates the solution once (streaming its samples to the trajectory file the
// context names and to `samples` when given), fills the solution record, says a summary when verbose and writes the
// solution report.
//
// Changes neither the definition nor the context. Returns 0 when a solution was found and its outputs
// written, −1 otherwise. The solution record then receives the last solver code, resultcode::finalPropagationFailed
// when the propagation of the solution failed, resultcode::outsideModel when the transfer found has too few
// revolutions for the averaged model, or resultcode::outputFailed when the samples were refused (too many per
// revolution, found before solving or once the revolutions are known) or a file could not be written (found before
// solving when its folder refuses it); `failure` then says why. A transfer whose file could not be written is kept: the
// record holds it and `samples` has received it.
//
// The problem is first judged by the averaged model's validity rule (drivers/ModelValidity.hpp): a problem outside the
// model throws std::invalid_argument with the rule's message, a doubtful one is solved with the message kept in the
// record's `warning` (and said when verbose). A solve by the automatic strategy (no guess, or a warm start) with an
// iteration limit below automaticStageIterations throws std::invalid_argument: its solves could not keep to it. Throws
// LtException "Unknown constraint type!" for a constraint type without a class.
//
// A warm start (the seven unknowns of a solved neighbouring problem) is solved from unclipped before anything else, and
// the automatic strategy takes over when it fails; the context's guess and restart settings are then ignored.
int solveTransfer(const LtProblemDefinition& definition, const LtProblemContext& context, LtProblemSolution& solution,
                  bool verbose, SampleSink* samples = nullptr, const AveragedProblemNlp::Unknowns* warmStart = nullptr);
