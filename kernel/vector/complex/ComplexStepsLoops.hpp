// The complex loops of ComplexSteps.hpp, written once over the lanes of a
// build: L gives the register type V (a GCC/clang vector of L::kWidth
// doubles, on which + - * act lane by lane as the scalar operations do), its
// loads, stores and broadcasts, and how the interleaved complex values of
// two registers are split into their parts and joined again. Each build's
// file includes this header once, compiled for its instruction set.
//
// Rows go kRowVectors registers at a time; rows past the last whole block
// take the scalar operations of ComplexArithmetic.hpp, which are the same
// operations in the same order.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ComplexArithmetic.hpp"
#include "ComplexSteps.hpp"

namespace sm_kernel::complex_loops {

inline Complex at(const double* interleaved, std::uint32_t i) {
  return {interleaved[2 * i], interleaved[2 * i + 1]};
}

// K updates (1 .. kComplexBlock) of addProducts, their sums in registers
// over the whole depth for each block of rows.
template <typename L, std::uint32_t K>
void addProductsOf(double* const* outRe, double* const* outIm, bool fromZero,
                   const double* const* col, const double* const* u, std::uint32_t depth,
                   std::uint32_t n) {
  using V = typename L::V;
  constexpr std::uint32_t W = L::kWidth, RV = L::kRowVectors, MR = W * RV;
  const std::uint32_t whole = n / MR * MR;
  for (std::uint32_t i = 0; i < whole; i += MR) {
    V sr[K][RV], si[K][RV];
#pragma GCC unroll 16
    for (std::uint32_t k = 0; k < K; k++)
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < RV; v++) {
        sr[k][v] = fromZero ? L::zero() : L::load(outRe[k] + i + v * W);
        si[k][v] = fromZero ? L::zero() : L::load(outIm[k] + i + v * W);
      }
    for (std::uint32_t t = 0; t < depth; t++) {
      V ar[RV], ai[RV];
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < RV; v++) L::split(col[t] + 2 * (i + v * W), ar[v], ai[v]);
#pragma GCC unroll 16
      for (std::uint32_t k = 0; k < K; k++) {
        const V cr = L::broadcast(u[k][2 * t]), ci = L::broadcast(u[k][2 * t + 1]);
#pragma GCC unroll 4
        for (std::uint32_t v = 0; v < RV; v++) {
          sr[k][v] = sr[k][v] + (ar[v] * cr - ai[v] * ci);
          si[k][v] = si[k][v] + (ar[v] * ci + ai[v] * cr);
        }
      }
    }
#pragma GCC unroll 16
    for (std::uint32_t k = 0; k < K; k++)
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < RV; v++) {
        L::store(outRe[k] + i + v * W, sr[k][v]);
        L::store(outIm[k] + i + v * W, si[k][v]);
      }
  }
  for (std::uint32_t i = whole; i < n; i++)
    for (std::uint32_t k = 0; k < K; k++) {
      Complex s = fromZero ? Complex{0.0, 0.0} : Complex{outRe[k][i], outIm[k][i]};
      for (std::uint32_t t = 0; t < depth; t++) s = sum(s, product(at(col[t], i), at(u[k], t)));
      outRe[k][i] = s.re;
      outIm[k][i] = s.im;
    }
}

// The updates kComplexBlock at a time, the last few together. The rows of
// the columns stay in the first-level cache from one block to the next.
template <typename L>
void addProducts(double* const* outRe, double* const* outIm, std::uint32_t m, bool fromZero,
                 const double* const* col, const double* const* u, std::uint32_t depth,
                 std::uint32_t n) {
  for (std::uint32_t k0 = 0; k0 < m; k0 += kComplexBlock) {
    double* const* re = outRe + k0;
    double* const* im = outIm + k0;
    const double* const* uk = u + k0;
    switch (std::min(kComplexBlock, m - k0)) {
      case 1: addProductsOf<L, 1>(re, im, fromZero, col, uk, depth, n); break;
      case 2: addProductsOf<L, 2>(re, im, fromZero, col, uk, depth, n); break;
      case 3: addProductsOf<L, 3>(re, im, fromZero, col, uk, depth, n); break;
      default: addProductsOf<L, 4>(re, im, fromZero, col, uk, depth, n); break;
    }
  }
}

template <typename L>
void subtractMultiple(double* yRe, double* yIm, double alphaRe, double alphaIm,
                      const double* chosenRe, const double* chosenIm, std::uint32_t count) {
  using V = typename L::V;
  constexpr std::uint32_t W = L::kWidth;
  const V ar = L::broadcast(alphaRe), ai = L::broadcast(alphaIm);
  for (std::uint32_t i = 0; i < count; i += W) {
    const V cr = L::load(chosenRe + i), ci = L::load(chosenIm + i);
    L::store(yRe + i, L::load(yRe + i) - (ar * cr - ai * ci));
    L::store(yIm + i, L::load(yIm + i) - (ar * ci + ai * cr));
  }
}

// Q columns (1 .. L::kColumns) of addFactorProducts over rows from .. to-1.
template <typename L, std::uint32_t Q>
void addFactorProductsOf(double* const* col, const double* const* gRe, const double* const* gIm,
                         const double* scales, std::uint32_t m, std::uint32_t from,
                         std::uint32_t to) {
  using V = typename L::V;
  constexpr std::uint32_t W = L::kWidth, RV = L::kRowVectors, MR = W * RV;
  std::uint32_t i = from;
  for (; i + MR <= to; i += MR) {
    V xr[Q][RV], xi[Q][RV];
#pragma GCC unroll 16
    for (std::uint32_t r = 0; r < Q; r++)
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < RV; v++) {
        L::split(col[r] + 2 * (i + v * W), xr[r][v], xi[r][v]);
        xr[r][v] = L::zero() + xr[r][v];
        xi[r][v] = L::zero() + xi[r][v];
      }
    for (std::uint32_t t = 0; t < m; t++) {
      V gr[RV], gi[RV];
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < RV; v++) {
        gr[v] = L::load(gRe[t] + i + v * W);
        gi[v] = L::load(gIm[t] + i + v * W);
      }
#pragma GCC unroll 16
      for (std::uint32_t r = 0; r < Q; r++) {
        const double* s = scales + 2 * (std::size_t{m} * r + t);
        const V sr = L::broadcast(s[0]), si = L::broadcast(s[1]);
#pragma GCC unroll 4
        for (std::uint32_t v = 0; v < RV; v++) {
          xr[r][v] = xr[r][v] + (gr[v] * sr - gi[v] * si);
          xi[r][v] = xi[r][v] + (gr[v] * si + gi[v] * sr);
        }
      }
    }
#pragma GCC unroll 16
    for (std::uint32_t r = 0; r < Q; r++)
#pragma GCC unroll 4
      for (std::uint32_t v = 0; v < RV; v++) L::join(col[r] + 2 * (i + v * W), xr[r][v], xi[r][v]);
  }
  for (; i < to; i++)
    for (std::uint32_t r = 0; r < Q; r++) {
      Complex x = cleared(at(col[r], i));
      for (std::uint32_t t = 0; t < m; t++)
        x = sum(x, product({gRe[t][i], gIm[t][i]}, at(scales + 2 * std::size_t{m} * r, t)));
      col[r][2 * i] = x.re;
      col[r][2 * i + 1] = x.im;
    }
}

// The rows in passes whose factor values (m values of every row) fill about
// 24 KiB, so that they stay in the first-level cache while every column
// takes them; within a pass, the columns L::kColumns at a time.
template <typename L>
void addFactorProducts(double* const* col, std::uint32_t q, const double* const* gRe,
                       const double* const* gIm, const double* scales, std::uint32_t m,
                       std::uint32_t from, std::uint32_t to) {
  constexpr std::uint32_t MR = L::kWidth * L::kRowVectors, QC = L::kColumns;
  const std::uint32_t pass = std::max(MR, 1536 / std::max(m, 1u) / kComplexPadRows * kComplexPadRows);
  for (std::uint32_t p0 = from; p0 < to; p0 += pass) {
    const std::uint32_t p1 = to - p0 > pass ? p0 + pass : to;
    for (std::uint32_t r0 = 0; r0 < q; r0 += QC) {
      double* const* c = col + r0;
      const double* s = scales + 2 * std::size_t{m} * r0;
      switch (std::min(QC, q - r0)) {
        case 1: addFactorProductsOf<L, 1>(c, gRe, gIm, s, m, p0, p1); break;
        case 2: addFactorProductsOf<L, 2>(c, gRe, gIm, s, m, p0, p1); break;
        case 3: addFactorProductsOf<L, 3>(c, gRe, gIm, s, m, p0, p1); break;
        default: addFactorProductsOf<L, QC>(c, gRe, gIm, s, m, p0, p1); break;
      }
    }
  }
}

template <typename L>
void followPivotRows(const double* const* col, std::uint32_t q, const std::uint32_t* pivotRows,
                     std::uint32_t rows, const std::uint32_t* pivotSlot, const double* const* gRe,
                     const double* const* gIm, std::uint32_t m, double* scales, double* values) {
  using V = typename L::V;
  constexpr std::uint32_t W = L::kWidth, G = kComplexColumnsTogether, NV = G / W;
  for (std::uint32_t slot = 0; slot < rows; slot++) {
    double* re = values + 2 * G * slot;
    double* im = re + G;
    for (std::uint32_t r = 0; r < G; r++) {  // lanes past q stay +0, and are never read
      const Complex x = r < q ? cleared(at(col[r], pivotRows[slot])) : Complex{0.0, 0.0};
      re[r] = x.re;
      im[r] = x.im;
    }
  }
  for (std::uint32_t t = 0; t < m; t++) {
    const std::uint32_t own = pivotSlot[t];
    const double* ownRe = values + 2 * G * own;
    V sr[NV], si[NV];
#pragma GCC unroll 8
    for (std::uint32_t v = 0; v < NV; v++) {
      sr[v] = L::load(ownRe + v * W);
      si[v] = L::load(ownRe + G + v * W);
    }
    for (std::uint32_t r = 0; r < q; r++) {
      scales[2 * (std::size_t{m} * r + t)] = ownRe[r];
      scales[2 * (std::size_t{m} * r + t) + 1] = ownRe[G + r];
    }
    for (std::uint32_t slot = 0; slot < rows; slot++) {
      const std::uint32_t i = pivotRows[slot];
      const V gr = L::broadcast(gRe[t][i]), gi = L::broadcast(gIm[t][i]);
      double* re = values + 2 * G * slot;
#pragma GCC unroll 8
      for (std::uint32_t v = 0; v < NV; v++) {
        const V pr = gr * sr[v] - gi * si[v], pi = gr * si[v] + gi * sr[v];
        const V xr = slot == own ? L::zero() : L::load(re + v * W);
        const V xi = slot == own ? L::zero() : L::load(re + G + v * W);
        L::store(re + v * W, xr + pr);
        L::store(re + G + v * W, xi + pi);
      }
    }
  }
}

template <typename L>
constexpr ComplexSteps stepsFor() {
  static_assert(L::kColumns == 4, "addFactorProducts dispatches 1 .. 4 columns");
  static_assert(kComplexColumnsTogether % L::kWidth == 0, "whole registers of columns");
  static_assert(L::kWidth * L::kRowVectors <= kComplexPadRows &&
                    kComplexPadRows % (L::kWidth * L::kRowVectors) == 0,
                "whole blocks of rows fill the padding");
  return ComplexSteps{addProducts<L>, subtractMultiple<L>, followPivotRows<L>,
                      addFactorProducts<L>};
}

}  // namespace sm_kernel::complex_loops
