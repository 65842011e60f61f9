#pragma once

#include <array>

using Vector3 = std::array<double, 3>;

// Cartesian position, velocity and acceleration in an orbit's frame. The acceleration is always zero here.
class PVRecord {
public:
    PVRecord() = default;
    PVRecord(const Vector3& position, const Vector3& velocity) : position_(position), velocity_(velocity) {}

    const Vector3& position() const { return position_; }
    const Vector3& velocity() const { return velocity_; }
    const Vector3& acceleration() const { return acceleration_; }

    void setPosition(const Vector3& position) { position_ = position; }
    void setVelocity(const Vector3& velocity) { velocity_ = velocity; }

private:
    Vector3 position_{};
    Vector3 velocity_{};
    Vector3 acceleration_{};
};
