#include "problem/State.hpp"

#include "orbit/EquinoctialFrame.hpp"
#include "orbit/KeplerianOrbit.hpp"
#include "orbit/PositionAngle.hpp"

#include <cmath>

namespace {

using Vector = std::array<double, 3>;

double dot(const Vector& u, const Vector& v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

Vector cross(const Vector& u, const Vector& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

} // namespace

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

std::optional<State> State::fromCartesian(const Elements& positionVelocity, double mass, double mu) {
    const Vector r{positionVelocity[0], positionVelocity[1], positionVelocity[2]};
    const Vector v{positionVelocity[3], positionVelocity[4], positionVelocity[5]};
    const double radius = std::sqrt(dot(r, r));
    // Written so that NaN fails every test.
    if (!(mu > 0.0) || !(radius > 0.0))
        return std::nullopt;
    const double energy = 0.5 * dot(v, v) - mu / radius;
    const Vector h = cross(r, v);
    const double angularMomentum = std::sqrt(dot(h, h));
    if (!(energy < 0.0) || !(angularMomentum > 0.0))
        return std::nullopt;
    const Vector w{h[0] / angularMomentum, h[1] / angularMomentum, h[2] / angularMomentum};
    if (!(1.0 + w[2] > 0.0))
        return std::nullopt;

    const double a = -mu / (2.0 * energy);
    // Orbit normal w = (sin i sin Ω, −sin i cos Ω, cos i) and tan(i/2) = sin i / (1 + cos i).
    const double hx = -w[1] / (1.0 + w[2]);
    const double hy = w[0] / (1.0 + w[2]);
    // Equinoctial axes: f from the centre along the direction of longitude 0, g a quarter turn ahead in the plane.
    const EquinoctialFrame frame = equinoctialFrame(hx, hy);
    const Vector& f = frame.f;
    const Vector& g = frame.g;
    // Eccentricity vector (v × h)/μ − r/|r|, pointing at the pericentre.
    const Vector vh = cross(v, h);
    const Vector e{vh[0] / mu - r[0] / radius, vh[1] / mu - r[1] / radius, vh[2] / mu - r[2] / radius};
    const double ex = dot(e, f);
    const double ey = dot(e, g);
    // Rounding can push a nearly rectilinear orbit to e = 1, which no element set of an ellipse holds.
    if (!(ex * ex + ey * ey < 1.0))
        return std::nullopt;
    const double L = std::atan2(dot(r, g), dot(r, f));

    State state = fromEquinoctial(a, ex, ey, hx, hy, L, mass, mu);
    state.type = D_CARTESIAN;
    state.cartesian = positionVelocity;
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
