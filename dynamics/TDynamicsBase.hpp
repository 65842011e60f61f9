#pragma once

#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"
#include "dynamics/Thruster.hpp"
#include "orbit/PVRecord.hpp"

#include <memory>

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

    // Start of a propagation from the state–costate vector y (STATE_SIZE values): checks what the equations need.
    virtual void SetInitialConditions(const double* y) = 0;
    // The same, then the thruster is reinitialised from `data`.
    virtual void SetInitialConditions(const double* y, const ThrusterData& data) = 0;
    // Fills the record from the state–costate vector y at the independent variable s.
    virtual bool evaluateState(double s, const double* y, EvaluationRecord& record) = 0;
    // The STATE_SIZE rates at the record (L is the longitude or the independent variable, as the model defines).
    virtual void computeRates(double L, const EvaluationRecord& record, double* out) = 0;

    int dynamicsType() const { return dynamicsType_; }
    double mu() const { return mu_; }
    double muScaled() const { return muScaled_; }
    int propulsionType() const { return propulsionType_; }
    const Thruster& thruster() const { return *thruster_; }

protected:
    // Throws LtException for a thruster code without a model.
    TDynamicsBase(int dynamicsType, const ThrusterData& data, double mu);

    Thruster& mutableThruster() { return *thruster_; }
    void setDynamicsType(int type) { dynamicsType_ = type; }
    void setMuScaled(double muScaled) { muScaled_ = muScaled; }

private:
    int dynamicsType_;
    double mu_;       // physical gravitational parameter
    double muScaled_; // in the unit of the dynamics
    int propulsionType_;
    std::unique_ptr<Thruster> thruster_;
};
