#pragma once

#include <vector>

// Fourth-order continuous extension of one Dormand-Prince step (Hairer, Norsett, Wanner, Solving ODEs I, II.6):
// with theta = (x - xold) / h the value is r1 + theta (r2 + (1 - theta) (r3 + theta (r4 + (1 - theta) r5))).
inline double denseOutputValue(double r1, double r2, double r3, double r4, double r5, double theta) {
    const double theta1 = 1.0 - theta;
    return r1 + theta * (r2 + theta1 * (r3 + theta * (r4 + theta1 * r5)));
}

// The dense output of one accepted step: the coefficients of its continuous extension for the nrdens components that
// have one, slot by slot, and the step's start and size. The stepper fills it; an integration loop keeps the one of
// its last accepted step (which components are in which slot is the loop's choice), and a copy keeps a step for later.
class DenseOutput {
public:
    // Room for k slots.
    void resize(unsigned k);

    // Dense value of the component in `slot` at x inside the step.
    double value(unsigned slot, double x) const {
        const double theta = (x - xold) / hout;
        return denseOutputValue(rcont1[slot], rcont2[slot], rcont3[slot], rcont4[slot], rcont5[slot], theta);
    }
    // Writes the nrdens interpolated values (in slot order) at x into values.
    void evaluate(double x, double* values) const;

    unsigned nrdens = 0;
    double xold = 0.0;
    double hout = 1.0;
    std::vector<double> rcont1, rcont2, rcont3, rcont4, rcont5;
};
