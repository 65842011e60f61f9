/*
 * Tests the thruster factory and the electric-propulsion model. createThruster returns
 * THRUSTER_NEP for the electric code; its thrust and mass flow do not depend on time or state, and
 * every gradient and Hessian it writes is zero. scale changes only the canonical copies while the
 * physical values stay, and reset replaces both from a new record. Codes without a model, or SEP
 * parameters on an electric record, are checked for refusal or no effect.
 */
#include "dynamics/THRUSTER_NEP.hpp"
#include "dynamics/Thruster.hpp"
#include "problem/LtException.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds a record with the given thrust, g0Isp and efficiency; the propulsion code is left at the
// constructor's value.
ThrusterData record(double Fth, double g0Isp, double eff) {
    ThrusterData data(Fth, g0Isp);
    data.eff = eff;
    return data;
}

TEST(Thruster, ElectricThrusterHasConstantThrustAndMassFlow) {
    const auto thruster = createThruster(record(0.5, 20.0, 0.5));
    ASSERT_NE(dynamic_cast<THRUSTER_NEP*>(thruster.get()), nullptr);
    EXPECT_EQ(thruster->propulsionType(), ThrusterData::ELECTRIC_PROPULSION);
    // Mass flow = Fth/g0Isp = 0.5/20 = 0.025.
    EXPECT_DOUBLE_EQ(thruster->massFlow(), 0.025);
    EXPECT_DOUBLE_EQ(thruster->power(), 10.0); // g0Isp·Fth / (2·eff)
    EXPECT_EQ(thruster->thrust(0.0, nullptr), 0.5);
    EXPECT_DOUBLE_EQ(thruster->massFlowRate(3.0, nullptr), 0.025);
    EXPECT_EQ(thruster->thrustRateTerm(), 0.0);

    // The outputs are prefilled with 1, so the checks prove each entry is overwritten with zero.
    double g1[3] = {1, 1, 1}, g2[3] = {1, 1, 1}, H1[9], H2[9];
    for (int j = 0; j < 9; ++j)
        H1[j] = H2[j] = 1.0;
    EXPECT_EQ(thruster->thrustWithGradients(0.0, nullptr, g1, g2), 0.5);
    thruster->thrustHessians(0.0, nullptr, H1, H2);
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE(g1[j] == 0.0 && g2[j] == 0.0);
    for (int j = 0; j < 9; ++j)
        EXPECT_TRUE(H1[j] == 0.0 && H2[j] == 0.0);
}

TEST(Thruster, ScalingChangesOnlyTheCanonicalCopiesAndResetRestoresThem) {
    const auto thruster = createThruster(record(0.5, 20.0, 0.5));
    // VU = 4 and DU/(massUnit·VU²) = 0.01.
    thruster->scale(0.16, 1.0, 4.0);
    // Thrust 0.5·0.01 = 0.005 and exhaust velocity 20/4 = 5, so the scaled mass flow rate is
    // 0.005/5 = 0.001.
    EXPECT_DOUBLE_EQ(thruster->thrustScaled(), 0.005);
    EXPECT_DOUBLE_EQ(thruster->exhaustVelocityScaled(), 5.0);
    EXPECT_DOUBLE_EQ(thruster->thrust(0.0, nullptr), 0.005);
    EXPECT_DOUBLE_EQ(thruster->massFlowRate(0.0, nullptr), 0.001);
    EXPECT_EQ(thruster->physicalThrust(), 0.5);
    EXPECT_EQ(thruster->exhaustVelocity(), 20.0);
    EXPECT_DOUBLE_EQ(thruster->massFlow(), 0.025);

    // After reset, the scaled values are the record's raw ones: mass flow 2/40 = 0.05 and power
    // 40·2/(2·1) = 40.
    thruster->reset(record(2.0, 40.0, 1.0));
    EXPECT_EQ(thruster->thrustScaled(), 2.0);
    EXPECT_EQ(thruster->exhaustVelocityScaled(), 40.0);
    EXPECT_DOUBLE_EQ(thruster->massFlowRate(0.0, nullptr), 0.05);
    EXPECT_DOUBLE_EQ(thruster->power(), 40.0);
    EXPECT_EQ(thruster->data().Fth, 2.0);
}

TEST(Thruster, SolarElectricModelParametersChangeNothing) {
    ThrusterData plain = record(0.5, 20.0, 0.5);
    ThrusterData solar = plain;
    // maxSEPFth and rscale are set on an electric record; the checks show the model ignores them.
    solar.maxSEPFth = 7.0;
    solar.rscale = 3.0;
    const auto a = createThruster(plain), b = createThruster(solar);
    EXPECT_EQ(a->thrust(0.0, nullptr), b->thrust(0.0, nullptr));
    EXPECT_EQ(a->massFlowRate(0.0, nullptr), b->massFlowRate(0.0, nullptr));
    EXPECT_EQ(a->power(), b->power());
}

// A zero exhaust velocity or efficiency is accepted: the derived values are simply not finite.
TEST(Thruster, ZeroExhaustVelocityOrEfficiencyGivesNonFiniteValuesWithoutError) {
    const auto noExhaust = createThruster(record(0.5, 0.0, 1.0));
    // A zero g0Isp divides the thrust by zero, so the mass flow is not finite.
    EXPECT_FALSE(std::isfinite(noExhaust->massFlow()));
    EXPECT_FALSE(std::isfinite(noExhaust->massFlowRate(0.0, nullptr)));
    const auto noEfficiency = createThruster(record(0.5, 20.0, 0.0));
    EXPECT_FALSE(std::isfinite(noEfficiency->power()));
}

// Returns the factory's LtException message for the code, or "accepted" if a thruster was built.
std::string refusal(int code) {
    ThrusterData data = record(0.5, 20.0, 1.0);
    data.propulsionType = code;
    try {
        createThruster(data);
    } catch (const LtException& error) {
        return error.what();
    }
    return "accepted";
}

TEST(Thruster, FactoryRefusesCodesWithoutModel) {
    EXPECT_EQ(refusal(ThrusterData::SOLAR_ELECTRIC_PROPULSION), "SEP thruster is not implemented!\n");
    // 0 and 33 fall outside the known codes and get the generic message.
    EXPECT_EQ(refusal(0), "Unknown thruster type!\n");
    EXPECT_EQ(refusal(33), "Unknown thruster type!\n");
}

TEST(Thruster, ElectricModelRefusesAnotherCode) {
    ThrusterData data = record(0.5, 20.0, 1.0);
    data.propulsionType = ThrusterData::SOLAR_ELECTRIC_PROPULSION;
    try {
        // Built directly, the electric model refuses the SEP code with its own message, unlike the
        // factory's.
        THRUSTER_NEP thruster(data);
        FAIL() << "accepted";
    } catch (const LtException& error) {
        EXPECT_EQ(std::string(error.what()), "Invalid thrust propulsion system!");
    }
}

} // namespace
