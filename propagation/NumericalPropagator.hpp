#pragma once

#include "propagation/Integrator.hpp"

#include <vector>

class TDynamicsBase;

// A propagator of the equations of a dynamics object: the integrated dimension, the dynamics (not owned), the
// tolerances and maximum step of the integrator, and the state at the end of the last accepted step.
class NumericalPropagator : public Integrator {
public:
    // Scalar tolerances of every propagator until setTolerances: absTol + relTol·max(|y_old|, |y_new|) per component.
    static constexpr double defaultAbsoluteTolerance = 1e-12;
    static constexpr double defaultRelativeTolerance = 1e-10;

    // Reads the dynamics' scaled gravitational parameter and mode word now.
    NumericalPropagator(unsigned dimension, TDynamicsBase& dynamics, int stepflags);

    // Copies the final state (dimension values) into out; nothing when out is null.
    void getFinalState(double* out) const;
    const std::vector<double>& finalState() const { return finalState_; }

    // Largest step handed to the integrator; 0 means no limit.
    double maxStep() const { return maxStep_; }
    void setMaxStep(double maxStep) { maxStep_ = maxStep; }

    // Gravitational parameter of the dynamics in their units when the propagator was built.
    double mu() const { return mu_; }

protected:
    TDynamicsBase& dynamics() const { return dynamics_; }
    int modeWord() const { return modeWord_; }
    void storeFinalState(const double* y);

private:
    TDynamicsBase& dynamics_;
    double maxStep_ = 0.0;
    double mu_;
    int modeWord_;
    std::vector<double> finalState_;
};
