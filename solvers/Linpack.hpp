#pragma once

// LINPACK band LU factorisation and solve with the level-1 BLAS kernels they use (Dongarra, Bunch, Moler,
// Stewart, LINPACK Users' Guide). Vectors are addressed with increments as in the reference routines; indices
// returned or stored (idamax, the pivots) count from 1.
//
// Band array: column-major with leading dimension lda >= 2 ml + mu + 1; with m = ml + mu + 1, matrix element
// (i, j) (1-based) sits in band row m + i - j of column j, i.e. at abd[(j - 1) * lda + m + i - j - 1]. Rows 1 .. ml
// are work space for the fill-in of the factorisation.

// dy += da * dx over n elements. Nothing happens for n <= 0 or da = 0. Negative increments run backwards.
void daxpy(int n, double da, const double* dx, int incx, double* dy, int incy);

// Dot product of n elements; 0 for n <= 0.
double ddot(int n, const double* dx, int incx, const double* dy, int incy);

// dx *= da over n elements; nothing for n <= 0 or incx <= 0.
void dscal(int n, double da, double* dx, int incx);

// 1-based index of the first element of largest magnitude; 0 for n < 1 or incx < 1.
int idamax(int n, const double* dx, int incx);

// Factorises the band matrix in place by Gaussian elimination with partial pivoting. ipvt receives n pivot indices.
// Returns 0, or k when the k-th pivot is zero (the factorisation is finished, but a solve would divide by zero).
int dgbfa(double* abd, int lda, int n, int ml, int mu, int* ipvt);

// Solves with the factors of dgbfa: A x = b for job 0, A^T x = b otherwise. b is overwritten by x.
void dgbsl(const double* abd, int lda, int n, int ml, int mu, const int* ipvt, double* b, int job);
