#pragma once

struct LtProblemDefinition;
struct LtProblemContext;
struct LtProblemSolution;

// Solves the averaged minimum-time transfer of a problem: builds the averaged dynamics, the terminal constraint and
// the shooting problem, runs the damped Newton solver from the context's guess and, when the context allows it,
// from random restarts; on success propagates the solution once (writing the trajectory file the context names),
// fills the solution record, prints a summary when verbose and writes the solution report.
//
// Works on its own copies of the definition and the context. Returns 0 when a solution was found and −1 otherwise
// (the solution record then only receives the last solver code). Throws LtException "Unknown constraint type!" for a
// constraint type without a class.
int solveTransfer(LtProblemDefinition definition, LtProblemContext context, LtProblemSolution& solution, bool verbose);
