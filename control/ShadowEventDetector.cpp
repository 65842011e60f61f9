#include "control/ShadowEventDetector.hpp"

#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "dynamics/StateLayout.hpp"

ShadowEventDetector::ShadowEventDetector(TDynamicsAveragedEquinoctial& dynamics)
    : SimulationEventHandler("", "shadow-detector"), dynamics_(dynamics) {}

double ShadowEventDetector::switchingValue(double, const double* y) {
    return dynamics_.shadowMargin(y);
}

SimulationEventHandler::ComponentSet ShadowEventDetector::componentsRead() const {
    ComponentSet read = ComponentSet{1} << TIME;
    for (int k = SMA; k <= HY; ++k)
        read |= ComponentSet{1} << k;
    return read;
}

void ShadowEventDetector::enterSide(double sign) {
    dynamics_.setShadowIgnored(sign > 0.0);
}
