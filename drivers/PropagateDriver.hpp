#pragma once

#include <array>

struct LtProblemDefinition;
struct LtProblemContext;

// Units of a propagation: the five canonical units of the dynamics (DU, muUnit, massUnit, thrustAccel = ε, VU),
// then timeScale, the seconds per unit of the ε-scaled time (massUnit·VU/Fth).
using UnitRecord = std::array<double, 6>;
enum UnitIndex : int {
    UNIT_LENGTH = 0,
    UNIT_MU = 1,
    UNIT_MASS = 2,
    UNIT_THRUST_ACCEL = 3,
    UNIT_VELOCITY = 4,
    UNIT_TIME_SCALE = 5,
};

// Units of a propagation started from a script: the canonical units are SI.
constexpr UnitRecord scriptUnits{1.0, 1.0, 1.0, 1.0, 1.0, 1.0};

// Number of values of the final vector that a propagation returns.
constexpr int finalVectorSize = 16;

// Propagates the averaged minimum-time equations of a problem from s = 0 to 1, starting from the initial state of
// the definition and the costate guess and θ of the context, and writes the trajectory file named in the context.
// The dynamics are given the first five units of `scales`; the initial semi-major axis and mass are divided by DU
// and the mass unit.
//
// Returns the propagator's result (1 end reached, 2 stopped by an event), or 0 when the propagation raised an error
// (reported on standard output). When finalVector (16 values) is given it receives the final state, whatever the
// result, with the semi-major axis in metres and the mass in kilograms. A trajectory file that cannot be written is
// reported and leaves the result unchanged. Errors of building the objects or of writing the file leave the call.
int propagateTransfer(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose,
                      double* finalVector, const UnitRecord& scales);
