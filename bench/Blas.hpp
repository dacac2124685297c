// The BLAS and LAPACK routines the benchmarks compare with, as OpenBLAS
// exports them: the Fortran entries (every argument by address, column-major
// arrays, 32-bit integers, the lengths of character arguments appended), and
// thin wrappers that take their arguments by value.
#pragma once

#include <cstddef>

extern "C" {
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t trans_len);
void dger_(const int* m, const int* n, const double* alpha, const double* x, const int* incx,
           const double* y, const int* incy, double* a, const int* lda);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t transa_len,
            std::size_t transb_len);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void openblas_set_num_threads(int threads);
char* openblas_get_config(void);
char* openblas_get_corename(void);
}

namespace blas {

// y = alpha A x + beta y, A m x n.
inline void gemv(int m, int n, double alpha, const double* a, int lda, const double* x,
                 double beta, double* y) {
  const int one = 1;
  dgemv_("N", &m, &n, &alpha, a, &lda, x, &one, &beta, y, &one, 1);
}

// A += alpha x y^T, A m x n.
inline void ger(int m, int n, double alpha, const double* x, const double* y, double* a, int lda) {
  const int one = 1;
  dger_(&m, &n, &alpha, x, &one, y, &one, a, &lda);
}

// C = alpha A B + beta C, A m x k, B k x n.
inline void gemm(int m, int n, int k, double alpha, const double* a, int lda, const double* b,
                 int ldb, double beta, double* c, int ldc) {
  dgemm_("N", "N", &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

// A = P L U in place; returns LAPACK's info (0: done).
inline int getrf(int n, double* a, int lda, int* ipiv) {
  int info = 0;
  dgetrf_(&n, &n, a, &lda, ipiv, &info);
  return info;
}

// The best workspace length for getri of order n.
inline int getriWorkspace(int n, double* a, int lda, const int* ipiv) {
  double best = 0.0;
  const int query = -1;
  int info = 0;
  dgetri_(&n, a, &lda, ipiv, &best, &query, &info);
  return static_cast<int>(best);
}

// A^-1 from getrf's factors, in place; returns info.
inline int getri(int n, double* a, int lda, const int* ipiv, double* work, int lwork) {
  int info = 0;
  dgetri_(&n, a, &lda, ipiv, work, &lwork, &info);
  return info;
}

// B = A^-1 B for A n x n, B n x nrhs; A is overwritten; returns info.
inline int gesv(int n, int nrhs, double* a, int lda, int* ipiv, double* b, int ldb) {
  int info = 0;
  dgesv_(&n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
  return info;
}

}  // namespace blas
