/*
 * Implements the level-1 kernels (axpy, dot product, scaling, index of largest magnitude) and the
 * band LU factorisation and solve that use them. dgbfa overwrites the band array with U in rows 1
 * .. m and the negated multipliers below the diagonal row, and records its row interchanges in
 * ipvt. dgbsl must get that same array, lda, bandwidths and ipvt to solve with A or its transpose.
 * Both reach elements through band(), so every row, column and pivot index here counts from 1, as
 * in the header's band layout.
 */
#include "solvers/Linpack.hpp"

#include <algorithm>
#include <cmath>

void daxpy(int n, double da, const double* dx, int incx, double* dy, int incy) {
    if (n <= 0 || da == 0.0) {
        return;
    }
    if (incx == 1 && incy == 1) {
        // The n % 4 leading elements are done one by one so the unrolled loop always has four
        // elements left; for n = 10, elements 0 and 1 go first, then 2..5 and 6..9.
        const int m = n % 4;
        for (int i = 0; i < m; ++i) {
            dy[i] += da * dx[i];
        }
        for (int i = m; i < n; i += 4) {
            dy[i] += da * dx[i];
            dy[i + 1] += da * dx[i + 1];
            dy[i + 2] += da * dx[i + 2];
            dy[i + 3] += da * dx[i + 3];
        }
        return;
    }
    // A negative increment starts at the far end so element i of the logical vector is still
    // visited i-th: n = 3 and incx = -2 give ix = 4, 2, 0.
    int ix = incx < 0 ? (1 - n) * incx : 0;
    int iy = incy < 0 ? (1 - n) * incy : 0;
    for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
        dy[iy] += da * dx[ix];
    }
}

double ddot(int n, const double* dx, int incx, const double* dy, int incy) {
    double sum = 0.0;
    if (n <= 0) {
        return sum;
    }
    if (incx == 1 && incy == 1) {
        // Same remainder-then-unroll split as daxpy; the four products of a pass are added
        // together before they reach sum, so rounding can differ slightly from the strided loop.
        const int m = n % 4;
        for (int i = 0; i < m; ++i) {
            sum += dx[i] * dy[i];
        }
        for (int i = m; i < n; i += 4) {
            sum += dx[i] * dy[i] + dx[i + 1] * dy[i + 1] + dx[i + 2] * dy[i + 2] + dx[i + 3] * dy[i + 3];
        }
        return sum;
    }
    int ix = incx < 0 ? (1 - n) * incx : 0;
    int iy = incy < 0 ? (1 - n) * incy : 0;
    for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
        sum += dx[ix] * dy[iy];
    }
    return sum;
}

void dscal(int n, double da, double* dx, int incx) {
    // A zero or negative increment leaves dx unchanged.
    if (n <= 0 || incx <= 0) {
        return;
    }
    if (incx == 1) {
        const int m = n % 4;
        for (int i = 0; i < m; ++i) {
            dx[i] *= da;
        }
        for (int i = m; i < n; i += 4) {
            dx[i] *= da;
            dx[i + 1] *= da;
            dx[i + 2] *= da;
            dx[i + 3] *= da;
        }
        return;
    }
    // i runs over the memory offsets 0, incx, ..., (n - 1) incx.
    for (int i = 0; i < n * incx; i += incx) {
        dx[i] *= da;
    }
}

int idamax(int n, const double* dx, int incx) {
    if (n < 1 || incx < 1) {
        return 0;
    }
    // The strict comparison keeps the first of equal magnitudes.
    int best = 1;
    double largest = std::fabs(dx[0]);
    for (int i = 1, ix = incx; i < n; ++i, ix += incx) {
        if (std::fabs(dx[ix]) > largest) {
            best = i + 1;
            largest = std::fabs(dx[ix]);
        }
    }
    return best;
}

namespace {

// Element in band row r (1-based) of column j (1-based).
inline double& band(double* abd, int lda, int r, int j) {
    return abd[(j - 1) * lda + (r - 1)];
}
inline const double* bandAt(const double* abd, int lda, int r, int j) {
    return abd + (j - 1) * lda + (r - 1);
}

} // namespace

int dgbfa(double* abd, int lda, int n, int ml, int mu, int* ipvt) {
    // m is the band row of the diagonal: rows above it hold the superdiagonals of U, rows below it
    // the multipliers.
    const int m = ml + mu + 1;
    int info = 0;

    // Clear the fill-in space of the first columns.
    const int j0 = mu + 2;
    const int j1 = std::min(n, m) - 1;
    for (int jz = j0; jz <= j1; ++jz) {
        for (int i = m + 1 - jz; i <= ml; ++i) {
            band(abd, lda, i, jz) = 0.0;
        }
    }
    int jz = j1;
    int ju = 0;

    for (int k = 1; k <= n - 1; ++k) {
        // Clear the next fill-in column.
        ++jz;
        if (jz <= n) {
            for (int i = 1; i <= ml; ++i) {
                band(abd, lda, i, jz) = 0.0;
            }
        }
        const int lm = std::min(ml, n - k);
        // idamax scans the diagonal and the lm entries below it and returns a 1-based offset, so l
        // is the pivot's band row and l + k - m its matrix row.
        int l = idamax(lm + 1, bandAt(abd, lda, m, k), 1) + m - 1;
        ipvt[k - 1] = l + k - m;
        if (band(abd, lda, l, k) == 0.0) {
            // A zero pivot: this column is already triangular.
            info = k;
            continue;
        }
        if (l != m) {
            std::swap(band(abd, lda, l, k), band(abd, lda, m, k));
        }
        // Multipliers.
        dscal(lm, -1.0 / band(abd, lda, m, k), &band(abd, lda, m + 1, k), 1);
        // Row elimination with column indexing.
        ju = std::min(std::max(ju, mu + ipvt[k - 1]), n);
        // ju, the last column reached by any interchange so far, bounds the update; in each later
        // column the pivot's band row l and the diagonal row mm both move up one, because band
        // rows shift with the column index.
        int mm = m;
        for (int j = k + 1; j <= ju; ++j) {
            --l;
            --mm;
            const double t = band(abd, lda, l, j);
            if (l != mm) {
                band(abd, lda, l, j) = band(abd, lda, mm, j);
                band(abd, lda, mm, j) = t;
            }
            // Adds t times the negated multipliers below the diagonal row, which is the row update
            // of Gaussian elimination done column by column.
            daxpy(lm, t, bandAt(abd, lda, m + 1, k), 1, &band(abd, lda, mm + 1, j), 1);
        }
    }
    // The last column has no elimination step, so its pivot is itself and only its diagonal is
    // tested.
    ipvt[n - 1] = n;
    if (band(abd, lda, m, n) == 0.0) {
        info = n;
    }
    return info;
}

void dgbsl(const double* abd, int lda, int n, int ml, int mu, const int* ipvt, double* b, int job) {
    const int m = mu + ml + 1;
    // job 0 first applies the interchanges and multipliers in the order dgbfa produced them, then
    // back-substitutes with U.
    if (job == 0) {
        // Solve L y = b.
        if (ml != 0) {
            for (int k = 1; k <= n - 1; ++k) {
                const int lm = std::min(ml, n - k);
                const int l = ipvt[k - 1];
                const double t = b[l - 1];
                if (l != k) {
                    b[l - 1] = b[k - 1];
                    b[k - 1] = t;
                }
                // The multipliers were stored negated, so adding t times them subtracts the
                // eliminated contribution from the rows below k.
                daxpy(lm, t, bandAt(abd, lda, m + 1, k), 1, b + k, 1);
            }
        }
        // Solve U x = y.
        for (int k = n; k >= 1; --k) {
            b[k - 1] /= *bandAt(abd, lda, m, k);
            // Column k of U has lm = min(k, m) - 1 entries above the diagonal, band rows la .. m -
            // 1, which are matrix rows lb .. k - 1; for k = 5 and m = 3 that is band rows 1, 2 and
            // matrix rows 3, 4.
            const int lm = std::min(k, m) - 1;
            const int la = m - lm;
            const int lb = k - lm;
            daxpy(lm, -b[k - 1], bandAt(abd, lda, la, k), 1, b + lb - 1, 1);
        }
        return;
    }
    // Solve U^T y = b.
    for (int k = 1; k <= n; ++k) {
        const int lm = std::min(k, m) - 1;
        const int la = m - lm;
        const int lb = k - lm;
        // The transposed solve reverses the order: U^T forwards with dot products over the same
        // column slices, then L^T backwards, undoing each interchange after its multipliers.
        const double t = ddot(lm, bandAt(abd, lda, la, k), 1, b + lb - 1, 1);
        b[k - 1] = (b[k - 1] - t) / *bandAt(abd, lda, m, k);
    }
    // Solve L^T x = y.
    if (ml != 0) {
        for (int k = n - 1; k >= 1; --k) {
            const int lm = std::min(ml, n - k);
            b[k - 1] += ddot(lm, bandAt(abd, lda, m + 1, k), 1, b + k, 1);
            const int l = ipvt[k - 1];
            if (l != k) {
                std::swap(b[l - 1], b[k - 1]);
            }
        }
    }
}
