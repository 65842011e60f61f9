#pragma once

#include <vector>

// Fourth-order continuous extension of one Dormand-Prince step (Hairer, Norsett, Wanner, Solving ODEs I, II.6):
// with theta = (x - xold) / h the value is r1 + theta (r2 + (1 - theta) (r3 + theta (r4 + (1 - theta) r5))).
inline double denseOutputValue(double r1, double r2, double r3, double r4, double r5, double theta) {
    const double theta1 = 1.0 - theta;
    return r1 + theta * (r2 + theta1 * (r3 + theta * (r4 + theta1 * r5)));
}

// Copy of the dense-output data of one accepted DOPRI5 step, kept apart from the integrator so that the step can be
// interpolated after the integrator has moved on.
class DenseOutputSnapshot {
public:
    // Order of the continuous extension and the record tag that goes with it; a record of higher order would carry
    // three more coefficient arrays.
    static constexpr int order = 5;
    static constexpr int typeTag = 51;

    // Writes the nrdens interpolated values (in dense-slot order) at x into values.
    void evaluate(double x, double* values) const;

    unsigned nrdens = 0;
    double xold = 0.0;
    double hout = 1.0;
    std::vector<double> rcont1, rcont2, rcont3, rcont4, rcont5;
};
