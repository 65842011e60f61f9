#pragma once

#include "problem/Enumerations.hpp"

#include <array>
#include <cstdint>
#include <string>

// How a problem is to be solved and what is to be written.
struct LtProblemContext {
    // Initial costates λa, λex, λey, λhx, λhy, λm, then a copy of the final-longitude guess.
    using Guess = std::array<double, 7>;

    const Guess& getInitialGuess() const { return initguess; }
    void setInitialGuess(const Guess& values) { initguess = values; }
    // The order of a script's call: the five element costates, the scaled final longitude θ, the mass costate.
    void setInitialGuess(double lambdaA, double lambdaEx, double lambdaEy, double lambdaHx, double lambdaHy,
                         double theta, double lambdaM) {
        initguess = {lambdaA, lambdaEx, lambdaEy, lambdaHx, lambdaHy, lambdaM, theta};
        initguess_duration = theta;
    }

    std::string sProblemName;
    bool simulationMode = false;   // carried, not read
    bool optimisationMode = false; // carried, not read
    bool initGuessMultiStart = false;
    std::int32_t initGuessMultiStartMaxAttempts = 0;
    Guess initguess{};
    // Guess of θ, the final longitude scaled by the thrust-acceleration unit. The solver reads θ here, not in
    // initguess[6].
    double initguess_duration = 0.0;
    double rTol = 1e-8;
    std::int32_t maxIter = 100;
    std::int32_t verbose = 0;
    std::string outputFilename; // trajectory file; empty for none
    DYNAMICALMODEL_TYPE outputFormat = D_EQUINOCTIAL;
    bool outputCostates = true;
    std::int32_t outputNbOfPoints = 100; // trajectory samples per revolution; 0 or less: every integration step
    std::string reportFilename;          // solution report; empty for none
    // The problem file the records were read from (its full path), named in the solution's summary; empty for a
    // problem a script built.
    std::string problemFile;
    // Solve without a user guess: the guess, the restarts and their settings are ignored and the solver builds its
    // own starting points.
    bool automaticGuess = false;
};

// The context as scripts see it: it also takes the initial guess as a list.
struct LtProblemContext_ : LtProblemContext {};
