#pragma once

#include "orbit/EpochRecord.hpp"
#include "orbit/PVRecord.hpp"

#include <memory>

class Frame;

// A two-body orbit around a body of gravitational parameter mu. Lengths, times and mu only need to be mutually
// consistent. Concrete orbits are immutable once built; they cache their position and velocity.
class Orbit {
public:
    static constexpr int EQUINOCTIAL_ORBIT = 301;
    static constexpr int KEPLERIAN_ORBIT = 302;

    virtual ~Orbit() = default;
    Orbit(const Orbit&) = delete;
    Orbit& operator=(const Orbit&) = delete;

    virtual double sma() const = 0;
    virtual double eccentricity() const = 0;
    virtual double inclination() const = 0;
    // Inclination vector tan(i/2)·(cos Ω, sin Ω).
    virtual double hx() const = 0;
    virtual double hy() const = 0;
    // Recomputes position and velocity from the elements into the cache.
    virtual void computePV() = 0;

    // Position and velocity, computed on first use.
    PVRecord pv();
    // n = sqrt(mu/|a|)/|a|.
    double meanMotion() const;

    double mu() const { return mu_; }
    const Frame* frame() const { return frame_; }
    const EpochRecord& epoch() const { return epoch_; }
    int orbitType() const { return orbitType_; }

    // Newton iteration on Kepler's equation E − e·sin E = M (elliptic). Says a notice and returns the last iterate
    // when 100 steps do not reach 1e-13.
    static double Mean2EccentricAnomaly(double M, double e);

protected:
    Orbit(const Frame* frame, const EpochRecord& epoch, double mu, int orbitType)
        : frame_(frame), epoch_(epoch), mu_(mu), orbitType_(orbitType) {}

    // Creates the cache or overwrites its position and velocity.
    void storePV(const Vector3& position, const Vector3& velocity);

private:
    const Frame* frame_;
    EpochRecord epoch_;
    double mu_;
    int orbitType_;
    std::unique_ptr<PVRecord> pvCache_;
};
