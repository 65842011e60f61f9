#include "dynamics/TDynamicsBase.hpp"

namespace {
// Nothing writes the thruster block of a record: that of a fresh one is the block evaluateState leaves.
const EvaluationRecord emptyRecord{};
} // namespace

TDynamicsBase::TDynamicsBase(int dynamicsType, const ThrusterData& data, double mu)
    : dynamicsType_(dynamicsType), mu_(mu), muScaled_(mu), propulsionType_(data.propulsionType),
      thruster_(createThruster(data)) {}

double TDynamicsBase::thrustLevel(double s, const double*) const {
    return thruster_->thrustLevel(s, emptyRecord.thrusterBlock());
}
