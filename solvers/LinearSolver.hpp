#pragma once

// Linear systems of the Newton iteration (NLEQ1), in full or band storage of the real workspace.
//
// Full storage: n x n, row-major with leading dimension m1 = n: element (i, j) at a[i * m1 + j] (0-based).
// Band storage: column-major band of m1 = 2 ml + mu + 1 rows per column, the LINPACK layout: element (i, j) at
// a[j * m1 + ml + mu + i - j]; rows 0 .. ml - 1 of each column are fill-in space for the factorisation. The
// Jacobian generators write the band into the first ml + mu + 1 rows (element (i, j) at a[j * m1 + mu + i - j],
// see generatorBandIndex); prepare moves it down into place.
class LinearSolver {
public:
    // Failure values of factor.
    static constexpr int singularMatrix = 1;
    static constexpr int integerWorkspaceTooShort = 10;

    // intWork is the solver's integer workspace (0-based array of positions 1 .. intLength); the pivots take the n
    // positions after the one recorded at position 18, which the first factor claims. lastRealUsed is recorded at
    // position 19 then. errLevel > 0 reports the workspace shortage (message channel).
    LinearSolver(int n, int m1, int ml, int mu, bool banded, int* intWork, int intLength, int lastRealUsed,
                 int errLevel);

    // Position of element (i, j) as the Jacobian generators write it in band storage.
    static int generatorBandIndex(int i, int j, int m1, int mu) { return j * m1 + mu + i - j; }

    // Makes the prepared Jacobian ready for factor: moves a band into its factorisation layout, multiplies column k
    // by -scal[k] and, when rowScaling, divides every row by its largest magnitude (rowScale[i] receives the
    // reciprocal; 1 for a zero row). Without row scaling every rowScale[i] is 1.
    void prepare(double* a, const double* scal, double* rowScale, bool rowScaling) const;

    // Factorises a (band storage; full storage is factorised by every solve). Returns 0, singularMatrix or
    // integerWorkspaceTooShort.
    int factor(double* a);

    // Solves a x = b in place; always 0.
    int solve(const double* a, double* b) const;

private:
    void scaleFull(double* a, const double* scal, double* rowScale, bool rowScaling) const;
    void scaleBand(double* a, const double* scal, double* rowScale, bool rowScaling) const;

    int n, m1, ml, mu;
    bool banded;
    int* intWork;
    int intLength;
    int lastRealUsed;
    int errLevel;
    bool claimed = false;
    int* pivots;
};
