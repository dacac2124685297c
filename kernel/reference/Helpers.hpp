// Dense helpers of the update kernel: the position of the largest element of a
// vector, a new transposed copy of a square matrix and a new product of two
// square matrices. Orders and positions are unsigned 32-bit values and every
// position is computed in 32-bit arithmetic, so M * M must fit in 32 bits.
#pragma once

#include <cassert>
#include <cstdint>

// Returns the position of the first largest element of vector[0 .. size-1];
// requires size >= 1. The comparison is a strict ">", so a tie goes to the
// lowest position and a NaN never becomes the maximum (a NaN in position 0
// makes the result 0, since nothing compares greater than it).
template <typename T>
std::uint32_t getMaxIndex(const T* vector, std::uint32_t size) {
  assert(size >= 1);
  T max = vector[0];
  std::uint32_t maxi = 0;
  for (std::uint32_t i = 1; i < size; i++) {
    if (vector[i] > max) {
      max = vector[i];
      maxi = i;
    }
  }
  return maxi;
}

// Returns a new M x M array B with B[i*M + j] = A[j*M + i]; the caller owns it
// and releases it with delete[]. Values are copied bit for bit, in either
// storage order.
template <typename T>
T* transpose(const T* A, std::uint32_t M) {
  T* B = new T[M * M];
  for (std::uint32_t i = 0; i < M; i++) {
    for (std::uint32_t j = 0; j < M; j++) {
      B[i * M + j] = A[j * M + i];
    }
  }
  return B;
}

// Returns a new M x M array C = A * B, all three row-major; the caller owns it
// and releases it with delete[]. Each element is summed over k in ascending
// order starting from +0.0, each product rounded before it is added: the
// kernel's results depend on exactly this order, and the +0.0 start means no
// element of a product is ever a negative zero. A and B may be the same array.
template <typename T>
T* matMul(const T* A, const T* B, std::uint32_t M) {
  T* C = new T[M * M]();
  for (std::uint32_t i = 0; i < M; i++) {
    for (std::uint32_t j = 0; j < M; j++) {
      for (std::uint32_t k = 0; k < M; k++) {
        C[i * M + j] = C[i * M + j] + A[i * M + k] * B[k * M + j];
      }
    }
  }
  return C;
}
