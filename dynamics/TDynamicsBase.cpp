#include "dynamics/TDynamicsBase.hpp"

TDynamicsBase::TDynamicsBase(int dynamicsType, const ThrusterData& data, double mu)
    : dynamicsType_(dynamicsType), mu_(mu), muScaled_(mu), propulsionType_(data.propulsionType),
      thruster_(createThruster(data)) {}

double TDynamicsBase::thrustLevel(double s, const double* y) {
    EvaluationRecord record;
    evaluateState(s, y, record);
    return thruster_->thrustLevel(s, record.thrusterBlock());
}
