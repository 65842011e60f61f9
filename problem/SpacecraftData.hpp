#pragma once

#include "problem/ThrusterData.hpp"

#include <string>

// The vehicle: its name, wet mass and thruster.
struct SpacecraftData {
    // A spacecraft is assumed to carry at most this fraction of its wet mass as propellant.
    static constexpr double defaultDryMassFraction = 0.15;

    SpacecraftData() = default;
    SpacecraftData(const std::string& name, const ThrusterData& propulsion, double mass)
        : name(name), dryMass(defaultDryMassFraction * mass), mass(mass), propulsion(propulsion) {}

    std::string name;
    double dryMass = 1.0; // kg; a solve stops a propagation whose mass falls to it (when positive)
    double mass = 1.0;    // initial wet mass, kg
    ThrusterData propulsion;
};
