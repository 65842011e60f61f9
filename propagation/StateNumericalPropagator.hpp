#pragma once

#include "dynamics/CanonicalUnits.hpp"
#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"
#include "propagation/NumericalPropagator.hpp"
#include "solvers/DenseOutputSnapshot.hpp"

#include <array>
#include <string>
#include <vector>

class TDynamicsEquinoctial;
class MinTimeOptimalControl;
class SimulationEventManager;

// Propagator of the 16-value state–costate vector of equinoctial dynamics (in practice the averaged ones): integrates
// from t0 to t1 on DOPRI5 with dense output, keeps the final state, optionally records output samples for the
// trajectory file and stops at the first step in which an attached event manager finds an event.
//
// Built once and run any number of times: the final state is overwritten by each run, the samples accumulate.
class StateNumericalPropagator final : public NumericalPropagator {
public:
    // A recorded sample: components 0–13 (elements, mass and costates).
    static constexpr int sampleSize = LAMBDA_MASS + 1;
    using Sample = std::array<double, sampleSize>;

    static constexpr int maximumSteps = 1000000;

    // Neither the dynamics nor the control law (which may be null: no command columns) are owned.
    StateNumericalPropagator(TDynamicsEquinoctial& dynamics, MinTimeOptimalControl* control);

    // Samples per revolution of the true longitude; 0 or less records every accepted step.
    void setSamplesPerRevolution(int n) { samplesPerRevolution_ = n; }
    // Consults the manager after every accepted step (null detaches it). Not owned.
    void setEventManager(SimulationEventManager* manager);

    // Integrates x0 (16 values, not modified) from t0 to t1. recordFormat is the trajectory format of the run (1, 2, 4
    // or 8); 0 records no samples. Returns 1 when t1 was reached and 2 when an event stopped the run at the end of
    // the step in which it was found. Throws LtException for a null x0 or an integration failure; the errors of the
    // equations pass through.
    int propagate(double t0, const double* x0, double t1, int recordFormat);

    // Writes the recorded samples to a trajectory file of the run's format. lengthUnit: metres per length unit;
    // timeScale: seconds per unit of the time component; massUnit: kilograms per mass unit; inverseScale: 1/ε.
    // False, with nothing written, for a format other than 1, 2, 4, 8 or a file that cannot be opened.
    bool writeTrajectory(const std::string& path, bool withCostates, double lengthUnit, double timeScale,
                         double massUnit, double inverseScale);
    // One recorded sample (14 values) in the representation of the run's format, in the dynamics' units: six
    // elements or position and velocity, then the mass and the costates unchanged. Throws LtException for dynamics
    // other than the averaged ones or an unknown format.
    void convertSample(double* out, const double* sample) const;

    void derivatives(double x, const double* y, double* f) override;
    int stepOutput(int nr, double xold, double x, const double* y) override;

    const std::vector<double>& sampleTimes() const { return sampleTimes_; }
    const std::vector<double>& sampleLongitudes() const { return sampleLongitudes_; }
    const std::vector<Sample>& sampleStates() const { return sampleStates_; }
    const std::vector<double>& sampleThrustLevels() const { return sampleThrustLevels_; }

    double samplesPerRevolution() const { return samplesPerRevolution_; }
    int recordFormat() const { return recordFormat_; }
    // ε of the last run: the longitudes and times of the state are ε times the true ones.
    double longitudeScale() const { return longitudeScale_; }
    // Where the last run stopped, and where it was to end.
    double currentTime() const { return currentTime_; }
    double endTime() const { return endTime_; }

private:
    void recordSample(double x, const double* y);
    // Samples of the accepted step [xold, xEnd] whose end state is yEnd; `stopped` when the run ends at xEnd.
    void recordStepSamples(double xold, double xEnd, const double* yEnd, bool stopped);
    // The 16 components at x from the integrator's dense output of the last step.
    void interpolate(double x, double* out) const;

    TDynamicsEquinoctial& equinoctial_;
    MinTimeOptimalControl* control_;
    SimulationEventManager* eventManager_ = nullptr;
    EvaluationRecord record_;
    CanonicalUnits units_;
    double longitudeScale_ = 1.0;
    double samplesPerRevolution_ = 0.0;
    double currentTime_ = 0.0;
    double endTime_ = 0.0;
    int recordFormat_ = 0;

    std::vector<double> sampleTimes_;
    std::vector<double> sampleLongitudes_;
    std::vector<Sample> sampleStates_;
    std::vector<double> sampleThrustLevels_;

    // Work storage of a run, kept so that the steps allocate nothing.
    std::array<double, STATE_SIZE> state_{};
    std::array<double, STATE_SIZE> interpolated_{}; // a sample inside a step
    std::array<double, STATE_SIZE> eventState_{};   // the state at an event
    DenseOutputSnapshot snapshot_;
};
