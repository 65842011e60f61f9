#include "propagation/DryMassEventDetector.hpp"

#include "dynamics/StateLayout.hpp"
#include "solvers/DenseOutput.hpp"

#include <cmath>

namespace {
// Relative margin on the bound of the interpolated mass. It covers the rounding of the interpolation formula (a few
// units of 2⁻⁵³ of the magnitudes involved) and evaluation points a few ulps outside the step, many times over.
constexpr double boundMargin = 1e-12;
} // namespace

DryMassEventDetector::DryMassEventDetector(double dryMass)
    : SimulationEventHandler("", "dry-mass-detector"), dryMass_(dryMass) {}

double DryMassEventDetector::switchingValue(double, const double* y) {
    return y[MASS] - dryMass_;
}

SimulationEventHandler::ComponentSet DryMassEventDetector::componentsRead() const {
    return ComponentSet{1} << MASS;
}

bool DryMassEventDetector::keepsSignOver(const DenseOutput& dense) const {
    if (dense.nrdens <= static_cast<unsigned>(MASS))
        return false;
    const double start = dense.rcont1[MASS];
    const double reach = std::fabs(dense.rcont2[MASS]) + std::fabs(dense.rcont3[MASS]) + std::fabs(dense.rcont4[MASS]) +
                         std::fabs(dense.rcont5[MASS]);
    const double margin = boundMargin * (reach + std::fabs(start) + std::fabs(dryMass_));
    // NOTE: written so that a NaN anywhere answers false and the step is scanned.
    return std::fabs(start - dryMass_) > reach + margin;
}
