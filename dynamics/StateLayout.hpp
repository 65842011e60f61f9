#pragma once

// Positions in the state–costate vector shared by the dynamics, the propagators, the shooting problem and the
// trajectory file. In the averaged system the longitude, θ, the time and the two shadow accumulators are ε-scaled
// (ε = thrustAccel). The last three components matter only with eclipses: without them the time costate is −1
// throughout and the accumulators stay 0.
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
    // Costate of the time, whose final value is −1 for a minimum-time transfer. The Sun's motion makes the eclipse
    // dynamics depend on time; without eclipses it is −1 throughout.
    LAMBDA_TIME = 16,
    SHADOW_TIME = 17,      // time spent in the shadow so far
    SHADOW_LONGITUDE = 18, // longitude travelled on revolutions that have a shadow arc
    STATE_SIZE = 19,
    // The elements with the mass, and their costates, form two blocks of this length.
    BLOCK_SIZE = 7,
};
