/*
 * Defines the two objectives a problem can name and the lookup that picks one by the problem's
 * objtype. Each class passes its registry code to the base constructor, which keeps a reference to
 * that registry entry. The overrides supply the control law and the automatic solve; the
 * minimum-propellant class also checks the duration, reports it, and gives the marginal mass
 * saving. Objects that leave a hook alone get the base defaults: no check, NaN for the duration
 * and zero saving. objectiveOf holds one instance of each, built once, and matches the problem's
 * code against their entries.
 */
#include "drivers/Objective.hpp"

#include "control/MinPropellantOptimalControl.hpp"
#include "control/MinTimeOptimalControl.hpp"
#include "drivers/TransferHomotopy.hpp"
#include "dynamics/StateLayout.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// Full thrust all the way round every revolution; the time of flight is what is minimised.
class MinimumTime final : public Objective {
public:
    MinimumTime() : Objective(MIN_TIME) {}

    std::unique_ptr<TOptimalControlBase> controlLaw(const LtProblemDefinition&, const CanonicalUnits&) const override {
        return std::make_unique<MinTimeOptimalControl>();
    }
    AutomaticSolveOutcome solveFromProblem(TransferHomotopy& family, const HomotopySolverSettings&,
                                           bool verbose) const override {
        return solveMinimumTime(family, verbose);
    }
};

// The least propellant at the problem's time of flight (transferDuration, days).
class MinimumPropellant final : public Objective {
public:
    MinimumPropellant() : Objective(MIN_PROPELLANT) {}

    std::unique_ptr<TOptimalControlBase> controlLaw(const LtProblemDefinition& definition,
                                                    const CanonicalUnits& units) const override {
        // The duration in days is divided by the days in one canonical time unit, giving canonical
        // time. For example, 200 days at 5 days per unit is 40 units.
        return std::make_unique<MinPropellantOptimalControl>(MinPropellantOptimalControl::Fixed::duration,
                                                             definition.transferDuration / daysPerTimeUnit(units));
    }
    AutomaticSolveOutcome solveFromProblem(TransferHomotopy& family, const HomotopySolverSettings& settings,
                                           bool verbose) const override {
        return solveMinimumPropellant(family, settings, verbose);
    }
    void checkInputs(const LtProblemDefinition& definition) const override {
        // The test is negated so that NaN fails as well, since every comparison with NaN is false;
        // infinity is refused by isfinite.
        if (!(std::isfinite(definition.transferDuration) && definition.transferDuration > 0.0)) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "a minimum-propellant transfer needs its duration: a finite positive number of days, got "
                          "%g (transferDuration)",
                          definition.transferDuration);
            throw std::invalid_argument(text);
        }
    }
    double imposedDurationDays(const LtProblemDefinition& definition) const override {
        return definition.transferDuration;
    }
    // The final mass of the best transfer of imposed duration τf grows with τf at the rate −λt(1)/λm(1).
    double savingPerDay(const double* final, const CanonicalUnits& units) const override {
        // −λt/λm is in canonical mass per canonical time. massUnit turns it into kg, and dividing
        // by days per unit turns the time into days. For example, λt = −0.02, λm = 1, massUnit
        // 1000 and 5 days per unit give 0.02·1000/5 = 4 kg/day.
        return -final[LAMBDA_TIME] / final[LAMBDA_MASS] * units.massUnit / daysPerTimeUnit(units);
    }
};

} // namespace

// entry_ is a reference, so entry() returns the registry's own entry found here.
Objective::Objective(OBJECTIVE_TYPE code) : entry_(objectiveEntryOf(code)) {}

void Objective::checkInputs(const LtProblemDefinition&) const {}

double Objective::imposedDurationDays(const LtProblemDefinition&) const {
    // NaN is the sign that the objective leaves the time of flight free.
    return std::numeric_limits<double>::quiet_NaN();
}

double Objective::savingPerDay(const double*, const CanonicalUnits&) const {
    return 0.0;
}

const Objective& objectiveOf(const LtProblemDefinition& definition) {
    // Function-local statics are built once, on the first call, and C++ makes that initialisation
    // happen once even with concurrent callers.
    static const MinimumTime minimumTime;
    static const MinimumPropellant minimumPropellant;
    static const Objective* const objectives[] = {&minimumTime, &minimumPropellant};
    // The scan covers both objects and the first one whose code matches wins; a code matching
    // neither falls through to the throw.
    for (const Objective* objective : objectives)
        if (objective->entry().code == definition.objtype)
            return *objective;
    throw LtException("Unknown objective type!");
}
