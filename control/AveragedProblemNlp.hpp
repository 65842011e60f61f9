#pragma once

#include "dynamics/StateLayout.hpp"
#include "solvers/Nleq1Options.hpp"
#include "solvers/NonLinearEquationSolver.hpp"

#include <array>
#include <memory>

class TDynamicsAveragedEquinoctial;
class TerminalConstraintBase;
class StateNumericalPropagator;
class SimulationEventManager;
class DryMassEventDetector;
class ArcEventDetector;
struct State;

// The averaged transfer as a square nonlinear system for the damped Newton solver. The seven unknowns are the initial
// costates λa, λex, λey, λhx, λhy, λm (canonical) and θ, the final longitude scaled by ε; the initial longitude costate
// is 0 and the time costate −1. One residual evaluation propagates the averaged state–costate equations over
// s ∈ [0, 1] and hands the final vector to the terminal constraint (six residuals) and to the objective's control law
// (its transversality condition, the seventh).
//
// Use: construct on dynamics that have the units of the transfer, setInitialState, setTarget, setBounds, optionally
// enableDryMassEvent, then solve once per attempt. The dynamics and the constraint belong to the caller; the
// propagator and the event objects to the problem.
class AveragedProblemNlp final : public NonLinearEquationSolver {
public:
    static constexpr int unknownCount = 7;
    using Unknowns = std::array<double, unknownCount>;
    using StateVector = std::array<double, STATE_SIZE>;

    // The constraint may be null, in which case no residual is written.
    AveragedProblemNlp(TDynamicsAveragedEquinoctial& dynamics, TerminalConstraintBase* constraint);
    ~AveragedProblemNlp() override;

    // The state–costate vector at s = 0 of the transfer of unknowns x from the elements a, ex, ey, hx, hy (a in length
    // units) and the mass (in mass units): L = 0, the costates of x with λL = 0, θ, t = 0, the time costate −1 (the
    // homogeneous form of the costates) and no time in shadow yet.
    static StateVector startVector(const double* elements, double mass, const Unknowns& x);

    // The initial orbit's a (m), ex, ey, hx, hy and the initial mass (kg). Throws LtException for a mass below 1e-14.
    void setInitialState(const double* elements, double mass);
    // The target orbit, in the length unit of the dynamics.
    void setTarget(const State& target);
    // Bounds of the initial guess; those of θ are burn times in seconds.
    void setBounds(const Unknowns& lower, const Unknowns& upper);
    // Stops a propagation whose mass falls to dryMass (kg): the residual evaluation then reports that the trajectory
    // cannot be flown.
    void enableDryMassEvent(double dryMass);

    // Ends every residual propagation that needs more than `steps` integration steps with an integration error: a
    // search that wanders to wild trajectories then fails fast instead of integrating them for seconds.
    void limitSteps(int steps);

    // Clamps the guess into the bounds and runs the Newton solver from it. x (n = 7 values) receives the last iterate
    // and xscal the last scaling vector. Returns the solver's result code.
    int solve(int n, double* x, double* xscal, double rtol, const Nleq1Options& options);

    // One shooting: 0 when the propagation reached s = 1, 2 when the spacecraft ran dry on the way. Then f[0] is the
    // factor in (0, 1) by which a damped Newton solver shortens the step that led there, and the other residuals are
    // those of the end of the step in which it ran dry.
    int computeFunction(int n, const double* x, double* f) override;
    // The final vector (canonical units) of the last residual evaluation.
    const std::array<double, STATE_SIZE>& lastFinalState() const { return finalState_; }
    // Residual evaluations since construction.
    int evaluations() const { return evaluations_; }
    // Whether a root x is a transfer that can be flown: θ > 0, and a trajectory that reaches its end with a mass
    // between zero and the initial one (a root with θ ≤ 0 runs the transfer backwards and gains mass), and an extremal
    // of the objective (TOptimalControlBase::acceptsFinalState). Evaluates the residuals at x once, so that
    // lastFinalState() is x's.
    bool isPhysical(const Unknowns& x);
    // The Jacobian is formed by differences; never called.
    int computeJacobian(int, int, const double*, double*) override { return 0; }

private:
    void clampGuess(double* x) const;
    void updateDryMassThreshold();

    TDynamicsAveragedEquinoctial& dynamics_;
    TerminalConstraintBase* constraint_;
    std::unique_ptr<StateNumericalPropagator> propagator_;
    std::unique_ptr<ArcEventDetector> arcEventDetector_;
    std::unique_ptr<SimulationEventManager> eventManager_;
    std::unique_ptr<DryMassEventDetector> dryMassDetector_;
    double dryMass_ = 0.0;     // kg
    double initialMass_ = 0.0; // kg
    // a (length units), ex, ey, hx, hy at the start, and the mass (mass units).
    std::array<double, 5> initialElements_{};
    double initialMassScaled_ = 0.0;
    std::array<double, STATE_SIZE> finalState_{};
    Unknowns lowerBounds_{};
    Unknowns upperBounds_{};
    int evaluations_ = 0;
};
