#include "problem/State.hpp"

#include "orbit/KeplerianOrbit.hpp"
#include "orbit/PositionAngle.hpp"

#include <cmath>

State::State(double sma, double eccentricity, double inclination, double argumentOfPericenter,
             double rightAscensionOfAscendingNode, double anomaly, const Frame* frame, double mu)
    : frame(frame), type(D_ALL_REPRESENTATIONS),
      keplerian{sma, eccentricity, inclination, argumentOfPericenter, rightAscensionOfAscendingNode, anomaly} {
    KeplerianOrbit orbit(sma, eccentricity, inclination, argumentOfPericenter, rightAscensionOfAscendingNode, anomaly,
                         MEAN_ANOMALY, frame, EpochRecord{}, mu);
    equinoctialA = {sma, orbit.ex(), orbit.ey(), orbit.hx(), orbit.hy(), orbit.trueLongitude()};
    equinoctialP = equinoctialA;
    equinoctialP[0] = (1.0 - eccentricity * eccentricity) * sma;
    const PVRecord pv = orbit.PropageKepLagr(0.0);
    for (int j = 0; j < 3; ++j) {
        cartesian[j] = pv.position()[j];
        cartesian[3 + j] = pv.velocity()[j];
    }
}

State State::fromEquinoctial(double a, double ex, double ey, double hx, double hy, double L, double mass, double mu) {
    const double e = std::sqrt(ex * ex + ey * ey);
    const double i = 2.0 * std::atan(std::sqrt(hx * hx + hy * hy));
    const double raan = std::atan2(hy, hx);
    const double perigeeLongitude = std::atan2(ey, ex);
    // The position on the orbit is given as a true longitude; the Keplerian block keeps a mean anomaly, so the true
    // anomaly is converted through a Keplerian orbit placed by it.
    const KeplerianOrbit placed(a, e, i, perigeeLongitude - raan, raan, L - perigeeLongitude, TRUE_ANOMALY, nullptr,
                                EpochRecord{}, mu);
    State state(a, e, i, perigeeLongitude - raan, raan, placed.meanAnomaly(), nullptr, mu);
    state.type = D_EQUINOCTIAL;
    state.mass = mass;
    state.equinoctialA = {a, ex, ey, hx, hy, L};
    state.equinoctialP = state.equinoctialA;
    state.equinoctialP[0] = a * (1.0 - ex * ex - ey * ey);
    return state;
}

void State::setEquinoctial(int index, double value) {
    equinoctialA[index] = value;
    equinoctialP[index] = value;
}

void State::updateEccentricityVector() {
    const double e = keplerian[1];
    const double perigeeLongitude = keplerian[3] + keplerian[4];
    setEquinoctial(1, e * std::cos(perigeeLongitude));
    setEquinoctial(2, e * std::sin(perigeeLongitude));
}

void State::updateInclinationVector() {
    const double t = std::tan(keplerian[2] / 2.0);
    setEquinoctial(3, t * std::cos(keplerian[4]));
    setEquinoctial(4, t * std::sin(keplerian[4]));
}

void State::setSma(double a) {
    keplerian[0] = a;
    equinoctialA[0] = a;
    equinoctialP[0] = (1.0 - keplerian[1] * keplerian[1]) * a;
}

void State::setEccentricity(double e) {
    keplerian[1] = e;
    updateEccentricityVector();
}

void State::setInclination(double i) {
    keplerian[2] = i;
    updateInclinationVector();
}

void State::setArgumentOfPericenter(double w) {
    keplerian[3] = w;
    updateEccentricityVector();
}

void State::setRightAscensionOfAscendingNode(double raan) {
    keplerian[4] = raan;
    updateEccentricityVector();
    updateInclinationVector();
}
