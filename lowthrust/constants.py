"""Physical constants and unit factors of the package, each defined once."""
import _main

# The Earth, the default central body: gravitational parameter (m^3/s^2, EGM-96/WGS-84), the J2 zonal coefficient
# (dimensionless) and the equatorial radius (m, WGS-84).
EARTH_MU = 3.986004418e14
EARTH_J2 = 1.08263e-3
EARTH_RADIUS_M = 6378137.0

# The gravitational parameter (m^3/s^2) with which the problem-file reader builds the element sets of a Keplerian
# orbit, the reader's own; the command line's `state` builds them the same way, so that it shows what the reader makes
# of a file.
READER_KEPLERIAN_MU = _main.READER_KEPLERIAN_MU

# Standard gravity (m/s^2): a specific impulse in seconds times it is the exhaust velocity.
STANDARD_GRAVITY = 9.80665

METRES_PER_KM = 1000.0

SECONDS_PER_DAY = 86400.0
# Seconds a sweep waits for a Dask distributed scheduler to answer before it gives up: a scheduler that is up answers
# within a fraction of a second.
CONNECT_TIMEOUT_S = 5.0
