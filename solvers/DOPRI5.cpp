#include "solvers/DOPRI5.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Dormand-Prince 5(4) tableau (Hairer, Norsett, Wanner, Solving ODEs I, Table II.5.2).
constexpr double c2 = 0.2, c3 = 0.3, c4 = 0.8, c5 = 8.0 / 9.0;
constexpr double a21 = 0.2;
constexpr double a31 = 3.0 / 40.0, a32 = 9.0 / 40.0;
constexpr double a41 = 44.0 / 45.0, a42 = -56.0 / 15.0, a43 = 32.0 / 9.0;
constexpr double a51 = 19372.0 / 6561.0, a52 = -25360.0 / 2187.0, a53 = 64448.0 / 6561.0, a54 = -212.0 / 729.0;
constexpr double a61 = 9017.0 / 3168.0, a62 = -355.0 / 33.0, a63 = 46732.0 / 5247.0, a64 = 49.0 / 176.0,
                 a65 = -5103.0 / 18656.0;
// Seventh row = fifth-order weights b (b2 = b7 = 0): the method is first-same-as-last.
constexpr double a71 = 35.0 / 384.0, a73 = 500.0 / 1113.0, a74 = 125.0 / 192.0, a75 = -2187.0 / 6784.0,
                 a76 = 11.0 / 84.0;
// Error coefficients: fifth-order minus embedded fourth-order weights.
constexpr double e1 = 71.0 / 57600.0, e3 = -71.0 / 16695.0, e4 = 71.0 / 1920.0, e5 = -17253.0 / 339200.0,
                 e6 = 22.0 / 525.0, e7 = -1.0 / 40.0;
// Coefficients of the fifth dense-output term (Shampine's continuous extension, as in Hairer's DOPRI5).
constexpr double d1 = -12715105075.0 / 11282082432.0, d3 = 87487479700.0 / 32700410799.0,
                 d4 = -10690763975.0 / 1880347072.0, d5 = 701980252875.0 / 199316789632.0,
                 d6 = -1453857185.0 / 822651844.0, d7 = 69997945.0 / 29380423.0;

// Defaults selected by zero options.
constexpr int defaultNmax = 100000;
constexpr int defaultNstiff = 1000;
constexpr double defaultUround = 2.3e-16;
constexpr double defaultSafe = 0.9;
constexpr double defaultFac1 = 0.333;
constexpr double defaultFac2 = 6.0;
constexpr double largestBeta = 0.2; // beyond it the step-size stabilisation makes the controller sluggish
constexpr double smallestUround = 1e-35;
constexpr double smallestSafe = 1e-4;

// Step-size controller and stiffness detection constants.
constexpr double initialFacold = 1e-4;  // also the floor of the previous error in the stabilised controller
constexpr double stiffnessBound = 3.25; // |h lambda| beyond the stability boundary of the method
constexpr int stiffStepsToStop = 15;    // consecutive stiff tests before giving up
constexpr int nonStiffStepsToReset = 6;

// Initial-step heuristic (Hairer, Norsett, Wanner, II.4): the step is chosen so that
// h^order * max(|f0|, |f'|) = 0.01; this system uses order 8 in it.
constexpr double initialStepOrder = 8.0;
constexpr double initialStepTarget = 0.01;

double sign(double value, double of) {
    return of < 0.0 ? -std::fabs(value) : std::fabs(value);
}

} // namespace

DOPRI5::DOPRI5(unsigned dim)
    : yy1(dim), k1(dim), k2(dim), k3(dim), k4(dim), k5(dim), k6(dim), ysti(dim), rcont1(dim), rcont2(dim), rcont3(dim),
      rcont4(dim), rcont5(dim), n(dim) {}

DOPRI5::~DOPRI5() = default;

void DOPRI5::setTolerances(double absolute, double relative) {
    atolVector.clear();
    atolVector.shrink_to_fit();
    rtolVector.clear();
    rtolVector.shrink_to_fit();
    atol = absolute;
    rtol = relative;
    tolArrays = false;
}

void DOPRI5::setTolerances(const double* absolute, const double* relative) {
    atolVector.assign(absolute, absolute + n);
    rtolVector.assign(relative, relative + n);
    tolArrays = true;
}

void DOPRI5::setDenseComponents(unsigned k) {
    icont.clear();
    if (k >= n) {
        nrdens = n;
    } else {
        nrdens = k;
        icont.assign(k, noComponent);
    }
}

void DOPRI5::setDenseComponent(unsigned slot, unsigned component) {
    if (slot < icont.size()) {
        icont[slot] = component;
    }
}

int DOPRI5::init(int stepflags) {
    bool error = false;
    initialised = false;

    if (n == noComponent) {
        if (verbose) {
            std::printf("System too big, max. n = %u\n", noComponent - 1);
        }
        error = true;
    }
    if (nmax == 0) {
        nmax = defaultNmax;
    } else if (nmax < 0) {
        if (verbose) {
            std::printf("Wrong input, nmax = %i\n", nmax);
        }
        error = true;
    }
    if (meth == 0) {
        meth = 1;
    } else if (meth != 1) {
        if (verbose) {
            std::printf("Curious input, meth = %i\n", meth);
        }
        error = true;
    }
    if (nstiff == 0) {
        nstiff = defaultNstiff;
    } else if (nstiff < 0) {
        nstiff = nmax + 10;
    }
    if (nrdens > n) {
        if (verbose) {
            std::printf("Curious input, nrdens = %u\n", nrdens);
        }
        error = true;
    } else if (nrdens == n || nrdens == 0) {
        if (nrdens == n && !icont.empty() && verbose) {
            std::printf("Warning : when nrdens = n there is no need allocating memory for icont\n");
        }
        indir.clear();
        nrds = nrdens;
    } else {
        if (stepflags != call_for_dense_output && verbose) {
            std::printf("Warning : set stepflags = call_for_dense_output for dense output\n");
        }
        nrds = nrdens;
        indir.assign(n, noComponent);
        // NOTE: list entries outside 0 .. n-1 (left unfilled) give no dense output; contd5 reports them.
        for (unsigned j = 0; j < nrdens; ++j) {
            if (icont[j] < n) {
                indir[icont[j]] = j;
            }
        }
    }
    if (uround == 0.0) {
        uround = defaultUround;
    } else if (uround <= smallestUround || uround >= 1.0) {
        if (verbose) {
            std::printf("Which machine do you have ? Your uround was : %.16e\n", uround);
        }
        error = true;
    }
    if (safe == 0.0) {
        safe = defaultSafe;
    } else if (safe >= 1.0 || safe <= smallestSafe) {
        if (verbose) {
            std::printf("Curious input for safety factor, safe = %.16e\n", safe);
        }
        error = true;
    }
    if (fac1 == 0.0) {
        fac1 = defaultFac1;
    }
    if (fac2 == 0.0) {
        fac2 = defaultFac2;
    }
    if (beta <= 0.0) {
        beta = 0.0;
    } else if (beta > largestBeta) {
        if (verbose) {
            std::printf("Curious input for beta : beta = %.16e\n", beta);
        }
        return -1;
    }
    if (error) {
        return -1;
    }
    initialised = true;
    return 1;
}

int DOPRI5::solve(double& x, double* y, double xend, int stepflags, double hmax, double h) {
    if (!initialised) {
        std::fprintf(stderr, "DOPRI5 must be initialised before calling solve()\n");
        return -9;
    }
    nfcn = nstep = naccpt = nrejct = 0;
    if (hmax == 0.0) {
        hmax = xend - x;
    }
    return core(x, y, xend, stepflags, hmax, h);
}

double DOPRI5::initialStep(double x, const double* y, double posneg, double hmax) {
    const double* f0 = k1.data();
    double* f1 = k2.data();
    double* y1 = k3.data();
    double dnf = 0.0, dny = 0.0;
    for (unsigned i = 0; i < n; ++i) {
        const double sk = atolAt(i) + rtolAt(i) * std::fabs(y[i]);
        dnf += (f0[i] / sk) * (f0[i] / sk);
        dny += (y[i] / sk) * (y[i] / sk);
    }
    constexpr double smallNorm = 1e-10;
    constexpr double fallbackStep = 1e-6;
    double h = (dnf <= smallNorm || dny <= smallNorm) ? fallbackStep : std::sqrt(dny / dnf) * 0.01;
    h = sign(std::min(h, hmax), posneg);

    // One explicit Euler step estimates the second derivative.
    for (unsigned i = 0; i < n; ++i) {
        y1[i] = y[i] + h * f0[i];
    }
    derivatives(x + h, y1, f1);
    double der2 = 0.0;
    for (unsigned i = 0; i < n; ++i) {
        const double sk = atolAt(i) + rtolAt(i) * std::fabs(y[i]);
        der2 += ((f1[i] - f0[i]) / sk) * ((f1[i] - f0[i]) / sk);
    }
    der2 = std::sqrt(der2) / h;

    const double der12 = std::max(std::fabs(der2), std::sqrt(dnf));
    constexpr double tinyDerivative = 1e-15;
    const double h1 = der12 <= tinyDerivative ? std::max(1e-6, std::fabs(h) * 1e-3)
                                              : std::pow(initialStepTarget / der12, 1.0 / initialStepOrder);
    return sign(std::min(100.0 * std::fabs(h), std::min(h1, hmax)), posneg);
}

bool DOPRI5::outputStops(double x, const double* y) {
    xout = x;
    irtrn = stepOutput(naccpt + 1, xold, x, y);
    if (irtrn >= 0) {
        return false;
    }
    if (verbose) {
        std::printf("Exit of DOPRI5 at x = %.16e\n", x);
    }
    return true;
}

int DOPRI5::core(double& x, double* y, double xend, int stepflags, double hmax, double h) {
    const bool dense = stepflags == call_for_dense_output;
    const bool allDense = indir.empty();
    double facold = initialFacold;
    const double expo1 = 0.125 - 0.2 * beta; // exponent of the current error in this system's controller
    const double facc1 = 1.0 / fac1;
    const double facc2 = 1.0 / fac2;
    const double posneg = xend - x < 0.0 ? -1.0 : 1.0;
    bool last = false;
    bool reject = false;
    int iasti = 0;
    int nonsti = 0;
    double hlamb = 0.0;
    double hnew = 0.0;

    double* pk1 = k1.data();
    double* pk2 = k2.data();
    double* const pk3 = k3.data();
    double* const pk4 = k4.data();
    double* const pk5 = k5.data();
    double* const pk6 = k6.data();
    double* const py1 = yy1.data();
    double* const psti = ysti.data();

    derivatives(x, y, pk1);
    hmax = std::fabs(hmax);
    if (h == 0.0) {
        h = initialStep(x, y, posneg, hmax);
    }
    nfcn += 2;
    xold = x;

    if (stepflags != no_output) {
        hout = 1.0;
        if (outputStops(x, y)) {
            return 2;
        }
    }

    while (nstep <= nmax) {
        if (0.1 * std::fabs(h) <= std::fabs(x) * uround) {
            if (verbose) {
                std::printf("Exit of DOPRI5 at x = %.16e, step size too small h = %.16e\n", x, h);
            }
            xout = x;
            hout = h;
            return -3;
        }
        if ((x + 1.01 * h - xend) * posneg > 0.0) {
            h = xend - x;
            last = true;
        }
        ++nstep;

        for (unsigned i = 0; i < n; ++i) {
            py1[i] = y[i] + h * a21 * pk1[i];
        }
        derivatives(x + c2 * h, py1, pk2);
        for (unsigned i = 0; i < n; ++i) {
            py1[i] = y[i] + h * (a31 * pk1[i] + a32 * pk2[i]);
        }
        derivatives(x + c3 * h, py1, pk3);
        for (unsigned i = 0; i < n; ++i) {
            py1[i] = y[i] + h * (a41 * pk1[i] + a42 * pk2[i] + a43 * pk3[i]);
        }
        derivatives(x + c4 * h, py1, pk4);
        for (unsigned i = 0; i < n; ++i) {
            py1[i] = y[i] + h * (a51 * pk1[i] + a52 * pk2[i] + a53 * pk3[i] + a54 * pk4[i]);
        }
        derivatives(x + c5 * h, py1, pk5);
        for (unsigned i = 0; i < n; ++i) {
            psti[i] = y[i] + h * (a61 * pk1[i] + a62 * pk2[i] + a63 * pk3[i] + a64 * pk4[i] + a65 * pk5[i]);
        }
        const double xph = x + h;
        derivatives(xph, psti, pk6);
        for (unsigned i = 0; i < n; ++i) {
            py1[i] = y[i] + h * (a71 * pk1[i] + a73 * pk3[i] + a74 * pk4[i] + a75 * pk5[i] + a76 * pk6[i]);
        }
        // NOTE: k7 (the derivative at the new point) goes into k2, whose stage value is no longer needed.
        derivatives(xph, py1, pk2);
        nfcn += 6;

        if (dense) {
            double* const r5 = rcont5.data();
            if (allDense) {
                for (unsigned i = 0; i < nrds; ++i) {
                    r5[i] = h * (d1 * pk1[i] + d3 * pk3[i] + d4 * pk4[i] + d5 * pk5[i] + d6 * pk6[i] + d7 * pk2[i]);
                }
            } else {
                for (unsigned j = 0; j < nrds; ++j) {
                    const unsigned i = icont[j];
                    if (i < n) {
                        r5[j] = h * (d1 * pk1[i] + d3 * pk3[i] + d4 * pk4[i] + d5 * pk5[i] + d6 * pk6[i] + d7 * pk2[i]);
                    }
                }
            }
        }

        // Error estimate, kept in k4.
        for (unsigned i = 0; i < n; ++i) {
            pk4[i] = h * (e1 * pk1[i] + e3 * pk3[i] + e4 * pk4[i] + e5 * pk5[i] + e6 * pk6[i] + e7 * pk2[i]);
        }
        double err = 0.0;
        if (tolArrays) {
            for (unsigned i = 0; i < n; ++i) {
                const double sk = atolVector[i] + rtolVector[i] * std::max(std::fabs(y[i]), std::fabs(py1[i]));
                err += (pk4[i] / sk) * (pk4[i] / sk);
            }
        } else {
            for (unsigned i = 0; i < n; ++i) {
                const double sk = atol + rtol * std::max(std::fabs(y[i]), std::fabs(py1[i]));
                err += (pk4[i] / sk) * (pk4[i] / sk);
            }
        }
        err = std::sqrt(err / n);

        // Step-size control with Lund stabilisation: hnew = h / fac, fac bounded by 1/fac2 and 1/fac1.
        const double fac11 = std::pow(err, expo1);
        double fac = fac11 / std::pow(facold, beta);
        fac = std::max(facc2, std::min(facc1, fac / safe));
        hnew = h / fac;

        if (err <= 1.0) {
            facold = std::max(err, initialFacold);
            ++naccpt;
            if (naccpt % nstiff == 0 || iasti > 0) {
                double stnum = 0.0, stden = 0.0;
                for (unsigned i = 0; i < n; ++i) {
                    stnum += (pk2[i] - pk6[i]) * (pk2[i] - pk6[i]);
                    stden += (py1[i] - psti[i]) * (py1[i] - psti[i]);
                }
                if (stden > 0.0) {
                    hlamb = h * std::sqrt(stnum / stden);
                }
                if (hlamb > stiffnessBound) {
                    nonsti = 0;
                    ++iasti;
                    if (iasti == stiffStepsToStop) {
                        if (verbose) {
                            std::printf("The problem seems to become stiff at x = %.16e\n", x);
                        } else {
                            xout = x;
                            hout = h;
                            return -4;
                        }
                    }
                } else {
                    ++nonsti;
                    if (nonsti == nonStiffStepsToReset) {
                        iasti = 0;
                    }
                }
            }
            if (dense) {
                double* const r1 = rcont1.data();
                double* const r2 = rcont2.data();
                double* const r3 = rcont3.data();
                double* const r4 = rcont4.data();
                for (unsigned j = 0; j < nrds; ++j) {
                    const unsigned i = allDense ? j : icont[j];
                    if (i < n) {
                        const double ydiff = py1[i] - y[i];
                        const double bspl = h * pk1[i] - ydiff;
                        r1[j] = y[i];
                        r2[j] = ydiff;
                        r3[j] = bspl;
                        r4[j] = ydiff - h * pk2[i] - bspl;
                    }
                }
            }
            std::copy(py1, py1 + n, y);
            std::swap(pk1, pk2); // k1 <- k7; k2 is a free stage array again
            xold = x;
            x = xph;
            if (stepflags != no_output) {
                hout = h;
                if (outputStops(x, y)) {
                    return 2;
                }
            }
            if (last) {
                h = hnew;
                xout = x;
                return 1;
            }
            if (std::fabs(hnew) > hmax) {
                hnew = posneg * hmax;
            }
            if (reject) {
                hnew = posneg * std::min(std::fabs(hnew), std::fabs(h));
            }
            reject = false;
        } else {
            hnew = h / std::min(facc1, fac11 / safe);
            reject = true;
            if (naccpt >= 1) {
                ++nrejct;
            }
            last = false;
        }
        h = hnew;
    }

    if (verbose) {
        std::fprintf(stderr, "Exit of DOPRI5 at x = %.16e, more than nmax = %i are needed\n", x, nmax);
    }
    xout = x;
    hout = h;
    return -2;
}

double DOPRI5::contd5(unsigned i, double x) const {
    unsigned slot = i;
    if (!indir.empty()) {
        slot = i < n ? indir[i] : noComponent;
    }
    if (slot == noComponent || slot >= nrds) {
        std::printf("No dense output available for %uth component\n", i);
        return 0.0;
    }
    const double theta = (x - xold) / hout;
    return denseOutputValue(rcont1[slot], rcont2[slot], rcont3[slot], rcont4[slot], rcont5[slot], theta);
}

void DOPRI5::contd5(double x, double* values) const {
    const double theta = (x - xold) / hout;
    for (unsigned slot = 0; slot < nrds; ++slot)
        values[slot] = denseOutputValue(rcont1[slot], rcont2[slot], rcont3[slot], rcont4[slot], rcont5[slot], theta);
}

void DOPRI5::takeDenseSnapshot(DenseOutputSnapshot& out) const {
    out.nrdens = nrds;
    out.xold = xold;
    out.hout = hout;
    out.rcont1.assign(rcont1.begin(), rcont1.begin() + nrds);
    out.rcont2.assign(rcont2.begin(), rcont2.begin() + nrds);
    out.rcont3.assign(rcont3.begin(), rcont3.begin() + nrds);
    out.rcont4.assign(rcont4.begin(), rcont4.begin() + nrds);
    out.rcont5.assign(rcont5.begin(), rcont5.begin() + nrds);
}
