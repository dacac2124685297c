// The complex BLAS and LAPACK routines the complex benchmark compares with,
// as OpenBLAS exports them: Fortran entries, every argument by address,
// complex values as two doubles.
#pragma once

#include <complex>
#include <cstddef>

extern "C" {
void zgemv_(const char* trans, const int* m, const int* n, const std::complex<double>* alpha,
            const std::complex<double>* a, const int* lda, const std::complex<double>* x,
            const int* incx, const std::complex<double>* beta, std::complex<double>* y,
            const int* incy, std::size_t trans_len);
void zgeru_(const int* m, const int* n, const std::complex<double>* alpha,
            const std::complex<double>* x, const int* incx, const std::complex<double>* y,
            const int* incy, std::complex<double>* a, const int* lda);
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const std::complex<double>* alpha, const std::complex<double>* a, const int* lda,
            const std::complex<double>* b, const int* ldb, const std::complex<double>* beta,
            std::complex<double>* c, const int* ldc, std::size_t transa_len,
            std::size_t transb_len);
void zgesv_(const int* n, const int* nrhs, std::complex<double>* a, const int* lda, int* ipiv,
            std::complex<double>* b, const int* ldb, int* info);
void openblas_set_num_threads(int threads);
}
