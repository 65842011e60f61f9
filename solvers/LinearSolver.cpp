/*
 * Prepares, factorises and solves the linear systems of the Newton iteration, in full or band
 * storage. prepare moves a band into the LINPACK layout, multiplies each column by -scal and
 * optionally equilibrates rows. On its first call, factor claims n integer positions for pivots,
 * and it factorises a band with dgbfa. solve runs dgbsl on a band; a full matrix is instead copied
 * into Eigen and solved by partial-pivot LU on every call. solve never reads rowScale.
 */
#include "solvers/LinearSolver.hpp"

#include "messages/Messages.hpp"

#include "solvers/Linpack.hpp"
#include "solvers/Nleq1Workspace.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace {
// These are 1-based workspace positions, so each access subtracts 1.
constexpr int lastIntegerPosition = nleq1::iwk::LASTINT;
constexpr int lastRealPosition = nleq1::iwk::LASTREAL;
} // namespace

// pivots is fixed here, at the index equal to the recorded last used position, before factor
// advances that record by n.
LinearSolver::LinearSolver(int n, int m1, int ml, int mu, bool banded, int* intWork, int intLength, int lastRealUsed,
                           int errLevel)
    : n(n), m1(m1), ml(ml), mu(mu), banded(banded), intWork(intWork), intLength(intLength), lastRealUsed(lastRealUsed),
      errLevel(errLevel), pivots(intWork + intWork[lastIntegerPosition - 1]) {}

void LinearSolver::prepare(double* a, const double* scal, double* rowScale, bool rowScaling) const {
    if (banded) {
        scaleBand(a, scal, rowScale, rowScaling);
    } else {
        scaleFull(a, scal, rowScale, rowScaling);
    }
}

void LinearSolver::scaleFull(double* a, const double* scal, double* rowScale, bool rowScaling) const {
    for (int i = 0; i < n; ++i) {
        // Full storage is row-major, so row i starts at i * m1.
        double* row = a + i * m1;
        double largest = 0.0;
        for (int k = 0; k < n; ++k) {
            row[k] *= -scal[k];
            largest = std::max(largest, std::fabs(row[k]));
        }
        rowScale[i] = 1.0;
        // A zero row keeps rowScale 1, which avoids a division by zero.
        if (rowScaling && largest > 0.0) {
            rowScale[i] = 1.0 / largest;
            for (int k = 0; k < n; ++k) {
                row[k] *= rowScale[i];
            }
        }
    }
}

void LinearSolver::scaleBand(double* a, const double* scal, double* rowScale, bool rowScaling) const {
    const int m2 = ml + mu + 1;
    const int diagonal = ml + mu; // band row of the diagonal in the factorisation layout
    for (int j = 0; j < n; ++j) {
        double* column = a + j * m1;
        // Moves the ml + mu + 1 generator rows down by ml; copy_backward is needed because the
        // ranges overlap. The ml fill-in rows are then cleared. With ml = mu = 1, m2 = 3: rows
        // 0..2 move to rows 1..3, and row 0 becomes 0.
        std::copy_backward(column, column + m2, column + m2 + ml);
        std::fill(column, column + ml, 0.0);
        // These are the rows of column j inside the band, clipped to the matrix.
        for (int i = std::max(0, j - mu); i <= std::min(n - 1, j + ml); ++i) {
            column[diagonal + i - j] *= -scal[j];
        }
    }
    // Row i covers columns max(0, i - ml) .. min(n - 1, i + mu) in the moved layout.
    for (int i = 0; i < n; ++i) {
        const int first = std::max(0, i - ml);
        const int last = std::min(n - 1, i + mu);
        double largest = 0.0;
        for (int j = first; j <= last; ++j) {
            largest = std::max(largest, std::fabs(a[j * m1 + diagonal + i - j]));
        }
        rowScale[i] = 1.0;
        if (rowScaling && largest > 0.0) {
            rowScale[i] = 1.0 / largest;
            for (int j = first; j <= last; ++j) {
                a[j * m1 + diagonal + i - j] *= rowScale[i];
            }
        }
    }
}

int LinearSolver::factor(double* a) {
    // The claim happens once: the record of used integer positions grows by n, and lastRealUsed is
    // written to its position. Later calls reuse the same pivots.
    if (!claimed) {
        claimed = true;
        const int freeLength = intLength - intWork[lastIntegerPosition - 1];
        intWork[lastIntegerPosition - 1] += n;
        intWork[lastRealPosition - 1] = lastRealUsed;
        if (freeLength < n) {
            if (errLevel > 0) {
                say(MessageLevel::error,
                    " Insuffient workspace for linear solver. at least needed more needed :  Integer "
                    "workspace : %4d\n",
                    n - freeLength);
            }
            return integerWorkspaceTooShort;
        }
    }
    // Full storage is factorised inside solve, so there is nothing to do here.
    if (!banded) {
        return 0;
    }
    // A non-zero dgbfa result reports singularity and maps to singularMatrix.
    return dgbfa(a, m1, n, ml, mu, pivots) != 0 ? singularMatrix : 0;
}

int LinearSolver::solve(const double* a, double* b) const {
    if (banded) {
        // dgbsl with job 0 solves A x = b and overwrites b.
        dgbsl(a, m1, n, ml, mu, pivots, b, 0);
        return 0;
    }
    // The matrix is rebuilt and factorised on every call; the result is written back into b.
    Eigen::MatrixXd matrix(n, n);
    Eigen::VectorXd rhs(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            matrix(i, j) = a[i * m1 + j];
        }
        rhs(i) = b[i];
    }
    const Eigen::VectorXd x = Eigen::PartialPivLU<Eigen::MatrixXd>(matrix).solve(rhs);
    for (int i = 0; i < n; ++i) {
        b[i] = x(i);
    }
    return 0;
}
