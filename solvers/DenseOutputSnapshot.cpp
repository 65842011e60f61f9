/*
 * Interpolates every slot of a stored step at x, with theta = (x - xold) / hout.
 */
#include "solvers/DenseOutputSnapshot.hpp"

void DenseOutputSnapshot::evaluate(double x, double* values) const {
    const double theta = (x - xold) / hout;
    for (unsigned i = 0; i < nrdens; ++i) {
        values[i] = denseOutputValue(rcont1[i], rcont2[i], rcont3[i], rcont4[i], rcont5[i], theta);
    }
}
