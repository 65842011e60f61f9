#pragma once

#include <array>
#include <cstddef>

// Conversion of the propagated values (canonical units, longitude and time scaled by ε) to physical units.
struct TrajectoryScales {
    double lengthUnit = 1.0;   // metres per length unit
    double timeScale = 1.0;    // seconds per unit of the propagated (ε-scaled) time
    double massUnit = 1.0;     // kilograms per mass unit
    double inverseScale = 1.0; // 1/ε
};

// The quantities of an output sample, in physical units, in the order of the in-memory columns; the one list that a
// new quantity is added to. The trajectory file prints its own selection of them.
namespace sampleColumn {
enum Index : int {
    TIME, // days since the start of the run
    SMA,  // m
    EX,
    EY,
    HX,
    HY,
    TRUE_LONGITUDE, // true longitude swept since the start, rad (never wrapped)
    MASS,           // kg
    LAMBDA_SMA,     // the seven costates λa, λex, λey, λhx, λhy, λL, λm as propagated (canonical)
    LAMBDA_EX,
    LAMBDA_EY,
    LAMBDA_HX,
    LAMBDA_HY,
    LAMBDA_LONGITUDE,
    LAMBDA_MASS,
    THRUST_LEVEL, // at the sample's longitude: 1 where the engine fires, 0 where it does not
    // The thrust direction: the unit command in the local frame (T, N, W) and its two angles in degrees, in the plane
    // from T towards N and out of the plane.
    UT,
    UN,
    UW,
    IN_PLANE_ANGLE,
    OUT_OF_PLANE_ANGLE,
    SHADOW_FRACTION, // share of the revolution's period spent in the central body's shadow (0 without eclipses)
    THRUST_FRACTION, // share of the revolution's period with the engine firing
    IN_SHADOW,       // at the sample's longitude: 1 in the central body's shadow, 0 in sunlight
    count
};

// The names under which the in-memory samples are handed out, in column order.
inline constexpr std::array<const char*, count> names = {"t_days",
                                                         "a_m",
                                                         "ex",
                                                         "ey",
                                                         "hx",
                                                         "hy",
                                                         "L_rad",
                                                         "mass_kg",
                                                         "lambda_a",
                                                         "lambda_ex",
                                                         "lambda_ey",
                                                         "lambda_hx",
                                                         "lambda_hy",
                                                         "lambda_L",
                                                         "lambda_m",
                                                         "thrust_level",
                                                         "uT",
                                                         "uN",
                                                         "uW",
                                                         "psi_deg",
                                                         "xi_deg",
                                                         "shadow_fraction",
                                                         "thrust_fraction",
                                                         "in_shadow"};
static_assert(names[count - 1] != nullptr, "a name for every column");
} // namespace sampleColumn

// One output sample of a propagated trajectory: a row of the columns.
struct TrajectorySample {
    double operator[](sampleColumn::Index column) const { return values[column]; }
    double& operator[](sampleColumn::Index column) { return values[column]; }

    std::array<double, sampleColumn::count> values{};
};

// Where the samples of a propagation go as they are produced: a trajectory file, samples kept in memory.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    // A run is about to hand over about this many samples (nothing is announced when their number is not known
    // ahead): a sink that keeps them makes room once.
    virtual void expect(std::size_t /*samples*/) {}
    virtual void take(const TrajectorySample& sample) = 0;
};
