#include "solvers/DenseOutput.hpp"

void DenseOutput::select(unsigned n, unsigned k) {
    components.clear();
    if (k >= n) {
        nrdens = n;
    } else {
        nrdens = k;
        components.assign(k, noComponent);
    }
}

void DenseOutput::setComponent(unsigned slot, unsigned component) {
    if (slot < components.size())
        components[slot] = component;
}

void DenseOutput::mapComponents(unsigned n) {
    slots_.clear();
    if (!selectsAll()) {
        slots_.assign(n, noComponent);
        for (unsigned j = 0; j < nrdens; ++j) {
            if (components[j] < n)
                slots_[components[j]] = j;
        }
    }
    for (auto* coefficients : {&rcont1, &rcont2, &rcont3, &rcont4, &rcont5})
        coefficients->resize(nrdens);
}

unsigned DenseOutput::slotOf(unsigned i) const {
    const unsigned slot = selectsAll() ? i : (i < slots_.size() ? slots_[i] : noComponent);
    return slot < nrdens ? slot : noComponent;
}

void DenseOutput::evaluate(double x, double* values) const {
    const double theta = (x - xold) / hout;
    for (unsigned i = 0; i < nrdens; ++i)
        values[i] = denseOutputValue(rcont1[i], rcont2[i], rcont3[i], rcont4[i], rcont5[i], theta);
}
