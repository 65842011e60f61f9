#pragma once

#include <cstdint>
#include <string>

class DenseOutput;

// An event of a propagation: the moment a switching function of the independent variable and the state changes sign.
// The event manager evaluates the switching function on the dense output of every accepted step.
class SimulationEventHandler {
public:
    // Set of state components, bit k for component k. Components from 64 on are always taken as read.
    using ComponentSet = std::uint64_t;
    static constexpr ComponentSet allComponents = ~ComponentSet{0};

    SimulationEventHandler(const std::string& tag, const std::string& name) : tag_(tag), name_(name) {}
    virtual ~SimulationEventHandler() = default;

    virtual std::string getTag() const { return tag_; }
    virtual std::string getName() const { return name_; }
    // The switching function at (x, y); an event is a change of its sign.
    virtual double switchingValue(double x, const double* y) = 0;

    // The components that switchingValue reads. The manager interpolates only these; the others hold the state at the
    // end of the step. The default reads everything.
    virtual ComponentSet componentsRead() const { return allComponents; }
    // True only when the switching function provably keeps one non-zero sign over the whole step of the dense output,
    // so that scanning the step cannot find an event and may be skipped. The default cannot tell.
    virtual bool keepsSignOver(const DenseOutput&) const { return false; }
    // Handed by a propagator that restarts at the sign changes (a breakpoint detector) the state y at the instant s of
    // a change, before the integration goes on with the switching function's sign newSign: equations that change form
    // there may need a jump of the state (the costates of an optimal control jump so that the Hamiltonian stays
    // continuous). The default changes nothing.
    virtual void crossed(double /*s*/, double /*newSign*/, double* /*y*/) {}
    // Told by a propagator that restarts at the sign changes (a breakpoint detector) the sign the switching function
    // has over the integration that follows, for equations that keep the form of that side up to the change itself,
    // where the trajectory may stray a rounding's width to the other side; 0 once the run is over. The default does
    // nothing.
    virtual void enterSide(double) {}
    // For a breakpoint detector: the sign the switching function has, near a change at y, on the side whose equations
    // must start or end exactly at the instant (where a part of them grows from nothing or shrinks to nothing): the
    // propagator takes the instant on that side. The default is the negative side.
    virtual double singularSide(const double* /*y*/) const { return -1.0; }

    // 1 when the switching function decreased across the last event, 0 when it increased.
    void setCrossingDirection(int flag) { crossingDirection_ = flag; }
    int crossingDirection() const { return crossingDirection_; }

private:
    std::string tag_;
    std::string name_;
    int crossingDirection_ = 1;
};
