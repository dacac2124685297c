// All the scratch of one complex update, laid out in one block of bytes:
// the block that SM_updateComplex obtains with one request, or the caller's
// workspace of SM_updateComplexInWorkspace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ComplexArithmetic.hpp"
#include "ComplexUpdate.hpp"  // complexScratchBytes
#include "ComplexVectors.hpp"

namespace sm_kernel {

// One factor of stage 3, in the order applied: its column (0-based) and its
// denominator.
struct ComplexFactor {
  std::uint32_t column;
  Complex denominator;
};

// The parts, as the stages take them. Only p holds values when the block is
// laid out (0, 1, .. m); every other part is written before it is read.
struct ComplexScratch {
  std::uint32_t* p;         // m + 1: the order of the updates
  ComplexVectors y;         // m vectors
  double* sums;             // 2 * complexSumsApart(n) * m: stage 1's two
                            // sums of each update, interleaved (joinedSums)
  double** sumsByRe;        // m: into sums
  double** sumsByIm;        // m
  const double** u;         // m: stage 1's update columns
  ComplexFactor* factors;   // m
  const double** gRe;       // m: the factors' vectors, in the order applied
  const double** gIm;       // m
  std::uint32_t* pivotRows; // m: the distinct columns of the factors
  std::uint32_t* pivotSlot; // m: factor t's column is pivotRows[pivotSlot[t]]
  double* scales;           // 2 * kComplexColumnsTogether * m
  double* pivotValues;      // 2 * kComplexColumnsTogether * m
  double** columns;         // kComplexColumnsTogether
  double* gReRe;            // 2 * complexPaddedRows(n) + 8 when m = 1, else none:
  double* gImIm;            // the one factor's parts twice over (addOneFactorProducts),
                            // each starting on a cache line
};

// The one factor's parts twice over (gReRe or gImIm as laid out) placed
// within their first cache line as the first column of S^-1 is, so that the
// factor pass, which starts its registers on the columns' lines, finds
// those of the factor on lines of their own too: a register across two
// lines costs two accesses.
inline double* placedAsColumns(double* pairs, const double* Slater_inv) {
  return pairs + reinterpret_cast<std::uintptr_t>(Slater_inv) % 64 / sizeof(double);
}

// The doubles from one of stage 1's sums to the next: the n values of one,
// interleaved, and a cache line of room to stand anywhere within its first
// line; whole lines apart.
constexpr std::size_t complexSumsApart(std::uint32_t n) {
  return 2 * std::size_t{complexVectorStride(n)} + 8;
}

// Lays out the scratch in `block`, which holds complexScratchBytes(n, m)
// bytes (ComplexUpdate.hpp) at any alignment.
ComplexScratch layOutComplexScratch(void* block, std::uint32_t n, std::uint32_t m);

}  // namespace sm_kernel
