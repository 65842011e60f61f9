#pragma once

#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"
#include "dynamics/Thruster.hpp"
#include "orbit/PVRecord.hpp"

#include <array>
#include <memory>

class Frame;
class TOptimalControlBase;

// Equations of motion of a spacecraft with its state–costate vector, as the propagators integrate them: for each
// right-hand side they call evaluateState and then computeRates. The dynamics own their thruster model.
class TDynamicsBase {
public:
    // Dynamical-model codes.
    static constexpr int EQUINOCTIAL = 4;
    static constexpr int AVERAGED_EQUINOCTIAL = 8;

    virtual ~TDynamicsBase() = default;
    TDynamicsBase(const TDynamicsBase&) = delete;
    TDynamicsBase& operator=(const TDynamicsBase&) = delete;

    // Unit thrust direction (T, N, W) from the element and costate blocks of a record.
    virtual void computeControl(Vector3& u, const EvaluationRecord& record) = 0;
    // Start of a propagation: stores the 16 values with the longitude and the time set to 0.
    virtual void SetInitialConditions(const double* y) = 0;
    // The same, then the thruster is reinitialised from `data`.
    virtual void SetInitialConditions(const double* y, const ThrusterData& data) = 0;
    // Fills the record from the 16-value vector y at the independent variable s.
    virtual bool evaluateState(double s, const double* y, EvaluationRecord& record) = 0;
    // The 16 rates at the record (L is the longitude or the independent variable, as the model defines).
    virtual void computeRates(double L, const EvaluationRecord& record, double* out) = 0;
    virtual TOptimalControlBase* controlLaw() const = 0;

    // Throttle level of the thruster at (s, y), asked for every output sample. The thruster reads the thruster block
    // of the record that evaluateState would fill, which these dynamics leave empty: it gets an empty block, and no
    // record is filled for the level (nor its mass checked: the sampled states are those the propagation evaluated).
    double thrustLevel(double s, const double* y) const;

    int dynamicsType() const { return dynamicsType_; }
    const Frame* frame() const { return frame_; }
    double mu() const { return mu_; }
    double muScaled() const { return muScaled_; }
    int propulsionType() const { return propulsionType_; }
    const Thruster& thruster() const { return *thruster_; }
    const std::array<double, STATE_SIZE>& currentState() const { return state_; }
    // Integer mode word, exchanged with the propagator.
    int mode() const { return mode_; }
    void setMode(int mode) { mode_ = mode; }

protected:
    // Throws LtException for a thruster code without a model.
    TDynamicsBase(int dynamicsType, const ThrusterData& data, double mu);

    Thruster& mutableThruster() { return *thruster_; }
    std::array<double, STATE_SIZE>& mutableState() { return state_; }
    void setDynamicsType(int type) { dynamicsType_ = type; }
    void setFrame(const Frame* frame) { frame_ = frame; }
    void setMuScaled(double muScaled) { muScaled_ = muScaled; }

private:
    int dynamicsType_;
    const Frame* frame_ = nullptr;
    double mu_;       // physical gravitational parameter
    double muScaled_; // in the unit of the dynamics
    int propulsionType_;
    std::unique_ptr<Thruster> thruster_;
    std::array<double, STATE_SIZE> state_{};
    int mode_ = 0;
};
