#pragma once

// Codes naming the angle that places a body on its orbit. The anomalies belong to Keplerian orbits, the longitudes to
// equinoctial ones.
enum PositionAngle : int {
    MEAN_ANOMALY = 100,
    ECCENTRIC_ANOMALY = 101,
    TRUE_ANOMALY = 102,
    MEAN_LONGITUDE = 103,
    ECCENTRIC_LONGITUDE = 104,
    TRUE_LONGITUDE = 105,
};
