#include "control/MinTimeOptimalControl.hpp"

#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/PrimerVector.hpp"
#include "dynamics/StateLayout.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

// Minimum time: the primer direction at full thrust all the way round, whatever the switching function says, and
// the final mass costate as the transversality residual.
TEST(MinTimeOptimalControl, FiresAllRoundAlongThePrimerVectorAndFreesTheFinalMass) {
    const MinTimeOptimalControl law;
    const double elements[5] = {1.2, 0.1, -0.05, 0.2, 0.1};
    const double costates[7] = {0.9, 0.3, -0.2, 0.4, 0.1, 0.0, -0.7};
    const EquinoctialShape shape(elements);
    const EquinoctialLongitudeTerms terms(shape, 0.7);
    const ThrustCommand command = law.command(shape, terms, costates);
    const ThrustCommand primer = primerCommand(shape, terms, costates);
    EXPECT_EQ(command.direction, primer.direction);
    EXPECT_EQ(command.primerNorm, primer.primerNorm);
    for (double switching : {-5.0, 0.0, 3.0})
        EXPECT_EQ(law.thrustLevel(switching), 1.0);
    ThrustArcs arcs;
    EXPECT_TRUE(law.thrustArcs(FrozenRevolution{shape, costates, 0.8, 0.25}, arcs));
    EXPECT_EQ(arcs.count, 0);
    std::array<double, STATE_SIZE> y{};
    y[LAMBDA_MASS] = 0.125;
    y[TIME] = 7.0;
    EXPECT_EQ(law.transversality(y.data()), 0.125);
}

} // namespace
