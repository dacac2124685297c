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

#include "ComplexArithmetic.hpp"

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

// Columns standing a whole number of this many bytes apart fall on the same
// sets of a core's first-level cache (64 sets of 64-byte lines here), whose
// few ways then hold the lines of only a few of them at once: at n = 256
// each column of S^-1 fills exactly this.
inline constexpr std::size_t kCacheSetsSpan = 4096;

inline bool columnsShareCacheSets(std::size_t bytesApart) {
  return bytesApart % kCacheSetsSpan == 0;
}

struct ComplexSteps {
  // For r < m and rows i < n, the two sums of joinedSums
  // (ComplexArithmetic.hpp):
  //   byRe[r][i] <- (...((start + col[0][i]*a_0) + col[1][i]*a_1) ...)
  //                 + col[depth-1][i]*a_{depth-1},   a_t = u[r][t].re,
  // byIm[r][i] the same with a_t = u[r][t].im, each product timesReal;
  // start being +0 + 0i when `fromZero`, else the sum as it stands. col[t],
  // u[r] (depth values), byRe[r] and byIm[r] are interleaved.
  void (*addProducts)(double* const* byRe, double* const* byIm, std::uint32_t m, bool fromZero,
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
  // addFactorProducts for one factor, m = 1, whose parts come twice over:
  // gReRe[2i] = gReRe[2i+1] = g[i].re, gImIm likewise. Each value of an
  // interleaved column is then one lane of a register, and
  //   g*s = (gRe*s.re + gIm*(-s.im)) + (gRe*s.im + gIm*s.re)i
  // is formed lane by lane with no regrouping of parts: the same bits as
  // product(g, s), since gIm*(-s.im) = -(gIm*s.im) and a + (-b) = a - b
  // exactly (a NaN may come out with another sign or payload).
  void (*addOneFactorProducts)(double* const* col, std::uint32_t q, const double* gReRe,
                               const double* gImIm, const double* scales, std::uint32_t from,
                               std::uint32_t to);
  // The one factor's vector straight from stage 1's two sums, for rows
  // i < n, interleaved in and out, in one pass:
  //   y = joinedSums(byRe[i], byIm[i]), q = quotient(y, d),
  //   gReRe[2i] = gReRe[2i+1] = 0 - q.re, gImIm[2i] = gImIm[2i+1] = 0 - q.im.
  // Each lane takes the operations of ComplexArithmetic.hpp with the other
  // part of its value brought beside it, and a part to be subtracted
  // multiplied by -1 and added (the same bits; a NaN may come out with
  // another sign or payload).
  void (*prepareOneFactor)(const double* byRe, const double* byIm, std::uint32_t n,
                           const Divisor& d, double* gReRe, double* gImIm);
};

extern const ComplexSteps kComplexPlainSteps;     // every processor
extern const ComplexSteps kComplexBaselineSteps;  // x86-64 only, as the two below
extern const ComplexSteps kComplexAvxSteps;
extern const ComplexSteps kComplexAvx512Steps;

// The complex loops of the vector build of that name (VectorBuilds.hpp), or
// null where the kernel has no such build.
const ComplexSteps* complexStepsNamed(const char* build);

// The complex loops of the real loops' build, chosenVectorBuild(); decided
// once.
const ComplexSteps& chooseComplexSteps();

}  // namespace sm_kernel
