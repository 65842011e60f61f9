/*
 * Sizes the five coefficient arrays of a step's continuous extension, and evaluates every slot at
 * one point through denseOutputValue.
 */
#include "solvers/DenseOutput.hpp"

void DenseOutput::resize(unsigned k) {
    nrdens = k;
    for (auto* coefficients : {&rcont1, &rcont2, &rcont3, &rcont4, &rcont5})
        coefficients->resize(k);
}

void DenseOutput::evaluate(double x, double* values) const {
    // Theta runs from 0 at xold to 1 at xold + hout; hout keeps the step's sign.
    const double theta = (x - xold) / hout;
    for (unsigned i = 0; i < nrdens; ++i)
        values[i] = denseOutputValue(rcont1[i], rcont2[i], rcont3[i], rcont4[i], rcont5[i], theta);
}
