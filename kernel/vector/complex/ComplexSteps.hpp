// The complex update's inner loops, in three builds like the real kernel's
// (x86-64 baseline, AVX, AVX-512), chosen once at run time. Every loop takes
// each element through the operations of ComplexArithmetic.hpp in the same
// order in every build, so all builds give the same bits; none uses fused
// multiply-add.
//
// Two layouts meet here: the caller's arrays hold complex values
// interleaved (re, im, re, im, ...), as double _Complex and
// std::complex<double> do; the scratch vectors are planar, one array of
// real parts and one of imaginary parts, so that a register holds the same
// part of several rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sm_kernel {

// The most updates one call of addProducts keeps in registers at a time.
inline constexpr std::uint32_t kComplexBlock = 4;

// Every planar vector is padded to a whole number of this many rows, the
// largest register block of any build, so that the planar loops run whole
// blocks.
inline constexpr std::uint32_t kComplexPadRows = 16;

// How many columns of S^-1 stage 3 takes through the factors side by side:
// followPivotRows keeps one in each lane of its registers.
inline constexpr std::uint32_t kComplexColumnsTogether = 16;

struct ComplexSteps {
  // For r < m and rows i < n:
  //   out[r][i] <- (...((start + col[0][i]*u[r][0]) + col[1][i]*u[r][1]) ...)
  //                + col[depth-1][i]*u[r][depth-1],
  // start being +0 + 0i when `fromZero`, else out[r][i] as it stands. col[t]
  // and u[r] are interleaved (col[t] n values, u[r] depth values); out is
  // planar, outRe[r] and outIm[r].
  void (*addProducts)(double* const* outRe, double* const* outIm, std::uint32_t m, bool fromZero,
                      const double* const* col, const double* const* u, std::uint32_t depth,
                      std::uint32_t n);
  // For i < count (a multiple of kComplexPadRows), planar:
  //   y[i] <- y[i] - alpha * chosen[i].
  void (*subtractMultiple)(double* yRe, double* yIm, double alphaRe, double alphaIm,
                           const double* chosenRe, const double* chosenIm, std::uint32_t count);
  // For each of the q interleaved columns x = col[r] and rows from <= i < to:
  //   x[i] <- (...((0 + x[i]) + g[0][i]*s[r][0]) ...) + g[m-1][i]*s[r][m-1],
  // the factors g[t] planar (gRe[t], gIm[t]) and s[r] the m scales of column r,
  // interleaved, at scales + 2*m*r. `from` is a multiple of kComplexPadRows.
  // The rows that factors are on, followed through every factor for q <=
  // kComplexColumnsTogether interleaved columns at once, one column a lane:
  // the pivot rows pivotRows[0 .. rows-1], factor t being on row
  // pivotRows[pivotSlot[t]]. Each row starts at 0 + x and takes, for each
  // factor t in turn with s = its own row's value just before it,
  //   x <- (0 + 0i) + g[t]*s   on factor t's own row,
  //   x <- x + g[t]*s          on every other.
  // scales (at scales + 2*m*r for column r, interleaved) receives the s of
  // every factor; values (planar, 2 * kComplexColumnsTogether values a row:
  // real parts of the columns, then imaginary ones) the rows' last values.
  void (*followPivotRows)(const double* const* col, std::uint32_t q,
                          const std::uint32_t* pivotRows, std::uint32_t rows,
                          const std::uint32_t* pivotSlot, const double* const* gRe,
                          const double* const* gIm, std::uint32_t m, double* scales,
                          double* values);
  void (*addFactorProducts)(double* const* col, std::uint32_t q, const double* const* gRe,
                            const double* const* gIm, const double* scales, std::uint32_t m,
                            std::uint32_t from, std::uint32_t to);
};

extern const ComplexSteps kComplexBaselineSteps;
extern const ComplexSteps kComplexAvxSteps;
extern const ComplexSteps kComplexAvx512Steps;

// kComplexAvx512Steps where the processor and the system support AVX-512F,
// else kComplexAvxSteps where they support AVX, else kComplexBaselineSteps.
const ComplexSteps& chooseComplexSteps();

}  // namespace sm_kernel
