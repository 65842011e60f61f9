/*
 * Initialises the shared dynamics state; muScaled_ starts as the physical μ until a subclass calls
 * setMuScaled.
 */
#include "dynamics/TDynamicsBase.hpp"

TDynamicsBase::TDynamicsBase(int dynamicsType, const ThrusterData& data, double mu)
    : dynamicsType_(dynamicsType), mu_(mu), muScaled_(mu), propulsionType_(data.propulsionType),
      thruster_(createThruster(data)) {}
