#pragma once

// Positions in the 16-value state–costate vector shared by the dynamics, the propagators, the shooting problem and
// the trajectory file. In the averaged system the longitude, θ and the time are ε-scaled (ε = thrustAccel).
enum StateIndex : int {
    SMA = 0,
    EX = 1,
    EY = 2,
    HX = 3,
    HY = 4,
    LONGITUDE = 5,
    MASS = 6,
    LAMBDA_SMA = 7,
    LAMBDA_EX = 8,
    LAMBDA_EY = 9,
    LAMBDA_HX = 10,
    LAMBDA_HY = 11,
    LAMBDA_LONGITUDE = 12,
    LAMBDA_MASS = 13,
    THETA = 14, // final longitude of the transfer, constant
    TIME = 15,
    STATE_SIZE = 16,
    // The elements with the mass, and their costates, form two blocks of this length.
    BLOCK_SIZE = 7,
};
