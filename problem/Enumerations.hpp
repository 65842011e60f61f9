#pragma once

#include <cstdint>

// The objective of the optimal control problem.
enum OBJECTIVE_TYPE : std::int32_t {
    MIN_TIME = 0,
    MIN_PROPELLANT = 1, // at a fixed time of flight
};

// Which conditions the final orbit has to meet. Each value selects one terminal constraint class.
enum TerminalConstraintType : std::int32_t {
    C_ENERGY = 0,           // semi-major axis only
    C_ORBIT = 1,            // a, ex, ey, hx, hy
    C_SMA_ECC_INC = 2,      // a, e, i
    C_SMA_ECC_INC_AOP = 3,  // a, e, i and argument of pericentre
    C_SMA_ECC_INC_RAAN = 4, // a, e, i and node
};

// An orbit representation, as a bit. 0 marks records nobody set.
enum DYNAMICALMODEL_TYPE : std::int32_t {
    D_KEPLERIAN = 1,
    D_CARTESIAN = 2,
    D_EQUINOCTIAL = 4,
    D_AVERAGED_EQUINOCTIAL = 8,
    // Every bit set: a State built from Keplerian elements holds all its element sets.
    D_ALL_REPRESENTATIONS = 63,
};
