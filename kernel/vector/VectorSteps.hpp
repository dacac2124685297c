// The table of the kernel's inner loops over whole vectors, which each
// vector build fills with loops of its own (VectorBuilds.hpp lists the
// builds and chooses one). Every loop works element by element, each element
// through the same IEEE operations in the same order in every build, so all
// give the same bits; none uses fused multiply-add, which would round once
// instead of twice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TinyOrderSteps.hpp"

namespace sm_kernel {

struct Factor;  // Factor.hpp

// The most output vectors that one addProducts call fills.
inline constexpr std::uint32_t kMaxBlock = 6;

// The most doubles a register of any vector build holds.
inline constexpr std::uint32_t kMaxLanes = 8;

// The rows of one micro-panel: a block of a matrix packed for
// addPackedProducts, element (i, t) of its kMicroRows x depth at
// t * kMicroRows + i, so that the product reads it in one stream.
inline constexpr std::uint32_t kMicroRows = 8;

// From this size of the columns they run over on (more than half the
// third-level cache of the processors measured, so that the columns come
// from memory), multiplyColumns and applyColumnFactor ask for lines ahead of
// the ones they work on (VectorStepsLoops.hpp says how far and why).
inline constexpr std::size_t kLookAheadFromBytes = std::size_t{16} << 20;

struct VectorSteps {
  // addProducts[K - 1], for K = 1 .. kMaxBlock: for r < K and i < n,
  //   out[r][i] <- (...((start + a[0][i]*b[r][0]) + a[1][i]*b[r][1]) ...)
  //                + a[depth-1][i]*b[r][depth-1],
  // start being 0.0 + in[r][i] (a -0.0 read as +0.0), or +0.0 when `in` is
  // null. Each product is rounded before it is added, the sums in ascending
  // order of the inner index. out[r] may be in[r]; it must not overlap any
  // a[t].
  void (*addProducts[kMaxBlock])(double* const* out, const double* const* in,
                                 const double* const* a, const double* const* b,
                                 std::uint32_t depth, std::uint32_t n);
  // addProductsMeasuring[K - 1], for K = 1, 2: addProducts, and returns the
  // sum of |a[t][i]| over every t < depth and i < n, as magnitudeSum does.
  double (*addProductsMeasuring[2])(double* const* out, const double* const* in,
                                    const double* const* a, const double* const* b,
                                    std::uint32_t depth, std::uint32_t n);
  // addProductsMeasuringEach[K - 1], for K = 1 .. kMaxBlock: addProducts
  // with the sums from +0.0 (no `in`), and magnitude[t] receives the sum of
  // |a[t][i]| over i < n for each t < depth, in an order of its own, as
  // magnitudeSum gives it: each row the product reads is measured as it is
  // read. `lanes` is scratch for kMaxLanes * depth values.
  void (*addProductsMeasuringEach[kMaxBlock])(double* const* out, const double* const* a,
                                              const double* const* b, std::uint32_t depth,
                                              std::uint32_t n, double* lanes, double* magnitude);
  // addPackedProducts[K - 1]: addProducts over the panels * kMicroRows rows
  // of consecutive micro-panels, panelStride values apart: a[t][i] is
  // packed[(i / kMicroRows) * panelStride + t * kMicroRows + i % kMicroRows].
  void (*addPackedProducts[kMaxBlock])(double* const* out, const double* const* in,
                                       const double* packed, std::size_t panelStride,
                                       const double* const* b, std::uint32_t depth,
                                       std::uint32_t panels);
  // Copies column[0 .. rows-1] into micro-panels, kMicroRows values at a
  // time, each panelStride values after the one before (the last filled up
  // with +0.0), and returns the sum of their magnitudes as magnitudeSum does.
  // Meanwhile it asks for the lines of next[0 .. rows-1], the column to be
  // packed after it (only a hint: it reads nothing there).
  double (*packColumn)(const double* column, std::uint32_t rows, double* to,
                       std::size_t panelStride, const double* next);
  // y = A x for the n x count matrix A in `columns`, its columns ld values
  // apart: for i < n, y[i] <- (...((+0.0 + a_0[i] * x[0]) + a_1[i] * x[1])
  // ...) + a_{count-1}[i] * x[count-1], a_j the column j, each product
  // rounded before it is added, the sums in ascending order of j (+0.0 when
  // count is 0). y must not overlap the columns or x.
  void (*multiplyColumns)(const double* columns, std::size_t ld, std::uint32_t count,
                          const double* x, double* y, std::uint32_t n);
  // One factor I - v e_c^T / beta on `count` columns of n values, ld values
  // apart, given its column f (requires c < n): for each column x, the last
  // first, with s = x[c] as it comes in, x[i] <- (0.0 + x[i]) + f[i] * s for
  // i != c and x[c] <- 0.0 + f[c] * s. f must not overlap the columns.
  void (*applyColumnFactor)(double* columns, std::size_t ld, std::uint32_t count,
                            const double* f, std::uint32_t c, std::uint32_t n);
  // pair[0] and then pair[1] on `count` columns of n values, ld values
  // apart (their columns c < n): the same bits as applyColumnFactor with
  // the one and then with the other. The values must not overlap the
  // columns.
  void (*applyTwoColumnFactors)(double* columns, std::size_t ld, std::uint32_t count,
                                const Factor* pair, std::uint32_t n);
  // All m factors, one after the other, on each of `count` columns of n
  // values, ld values apart, as applyColumnFactor applies them one at a time:
  // x[i] <- 0.0 + x[i] once, then for t = 0 .. m-1, with s = x[c_t] as it
  // is then, x[i] <- x[i] + g_t[i] * s for i != c_t and x[c_t] <- 0.0 +
  // g_t[c_t] * s (c_t, g_t the column and values of factors[t], c_t < n).
  // The same bits as m calls of applyColumnFactor: after the first step no
  // element is -0.0 (each is a sum whose operands are not both -0.0), so the
  // 0.0 + x[i] that those add is x[i] itself. The values must not overlap
  // the columns.
  void (*applyFactorsToColumns)(double* columns, std::size_t ld, std::uint32_t count,
                                const Factor* factors, std::uint32_t m, std::uint32_t n);
  // For r < count and i < n: y[r][i] <- y[r][i] - alpha[r] * x[i], the
  // product rounded, then the difference; x must not overlap any y[r].
  void (*subtractMultiples)(double* const* y, const double* alpha, std::uint32_t count,
                            const double* x, std::uint32_t n);
  // For r < count, with alpha = y[r][component] / beta taken before y[r]
  // changes: y[r][i] <- y[r][i] - alpha * x[i], as subtractMultiples with
  // the plain quotients (divideEach) of those components. Requires
  // component < n; x must not overlap any y[r].
  void (*carryMultiples)(double* const* y, std::uint32_t count, std::uint32_t component,
                         double beta, const double* x, std::uint32_t n);
  // subtractProducts[K - 1], for K = 1 .. kMaxBlock: subtractMultiples for
  // x[0], then for x[1], .. x[depth-1], alpha[r][t] the multiple of x[t]
  // for y[r]: for r < K and i < n,
  //   y[r][i] <- (...((y[r][i] - alpha[r][0]*x[0][i]) - alpha[r][1]*x[1][i]) ...)
  //              - alpha[r][depth-1]*x[depth-1][i].
  // No y[r] may overlap any x[t].
  void (*subtractProducts[kMaxBlock])(double* const* y, const double* const* x,
                                      const double* const* alpha, std::uint32_t depth,
                                      std::uint32_t n);
  // Returns whether |x[i]| <= bound for every i; a NaN never is.
  bool (*allWithin)(const double* x, std::uint32_t n, double bound);
  // Returns the sum of |x[i]| in an order of its own (+0.0 when n is 0):
  // at least the largest |x[i]|, since rounding a sum of non-negative values
  // never takes it below its largest term; an infinity or a NaN where some
  // x[i] is one (a NaN wins), or where the sum overflows.
  double (*magnitudeSum)(const double* x, std::uint32_t n);
  // The column of a rank-one factor in place: v[i] <- delta(i = c) -
  // (1.0 * v[i]) / beta for i < n, each row the same IEEE operations as
  // that expression. Returns the largest of the new |v[i]| (an infinity
  // where a quotient overflows). Requires c < n, every v[i] finite and beta
  // finite and not zero, so that no row is a NaN.
  double (*divideFactorColumn)(double* v, std::uint32_t n, std::uint32_t c, double beta);
  // x[i] <- x[i] / divisor for i < n, each quotient the plain one.
  void (*divideEach)(double* x, std::uint32_t n, double divisor);
  // updateTinyOrder[n - 1]: the whole update of order n in one pass
  // (TinyOrderSteps.hpp), the general stages' operations in their order.
  TinyOrderPass updateTinyOrder[kTinyOrderRoom];
};

}  // namespace sm_kernel
