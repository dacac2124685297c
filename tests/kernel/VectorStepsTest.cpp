// The kernel's vector loops, every build of them, against the plain loops
// they stand for: every length up to a few blocks of registers (so every
// remainder), with signed zeros, infinities, NaNs and values whose rounding
// shows the order of the operations. The kernel runs the build its processor
// chooses; this checks every build the processor can run.
#include "VectorBuilds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ColumnFactors.hpp"
#include "KernelTestSupport.hpp"
#include "VectorBuildNames.hpp"

namespace {

using kernel_test::sameBits;
using sm_kernel::kMaxBlock;
using sm_kernel::VectorSteps;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class VectorStepsBuild : public ::testing::TestWithParam<sm_kernel::VectorBuild> {
 protected:
  void SetUp() override {
    if (!GetParam().runsHere()) GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " build";
  }
  const VectorSteps& steps() const { return *GetParam().steps; }

  // Values from a small pool that mixes specials with numbers whose sums
  // round differently in another order.
  std::vector<double> values(std::uint32_t n, bool specials) {
    const double pool[] = {1.0, 1e-16, -1.0, 3.0, 0.1, -0.0, 0.0, 1e308, -1e308, 0.7};
    const double special[] = {kInf, -kInf, kNaN};
    std::vector<double> v(n);
    for (double& x : v) x = specials && random_() % 8 == 0 ? special[random_() % 3] : pool[random_() % 10];
    return v;
  }

  // K outputs of n values from the pool (specials included) and their
  // scales, with the plain ordered sums they should come to over the rows
  // a[t] (from 0.0 + the output where withStart, else from +0.0).
  struct Products {
    std::vector<std::vector<double>> y, b, expected;
    double* out[kMaxBlock];
    const double* scales[kMaxBlock];
  };
  Products products(std::uint32_t K, std::uint32_t n, const std::vector<std::vector<double>>& a,
                    bool withStart) {
    const std::uint32_t depth = static_cast<std::uint32_t>(a.size());
    Products p{std::vector<std::vector<double>>(K), std::vector<std::vector<double>>(K),
               std::vector<std::vector<double>>(K), {}, {}};
    for (std::uint32_t r = 0; r < K; ++r) {
      p.y[r] = values(n, true);
      p.b[r] = values(depth, false);
      p.out[r] = p.y[r].data();
      p.scales[r] = p.b[r].data();
      for (std::uint32_t i = 0; i < n; ++i) {
        double sum = withStart ? 0.0 + p.y[r][i] : 0.0;
        for (std::uint32_t t = 0; t < depth; ++t) sum = sum + a[t][i] * p.b[r][t];
        p.expected[r].push_back(sum);
      }
    }
    return p;
  }

  std::mt19937_64 random_{7};
};

constexpr std::uint32_t kLongest = 19;

// Every block width, depths from none to past a register's worth, every
// remainder of the rows (one output takes eight registers of rows a turn,
// then four, so past two such turns), with and without a start vector
// (computed in place, as the kernel does).
TEST_P(VectorStepsBuild, AddProductsSumsInOrderFromTheStart) {
  for (std::uint32_t K = 1; K <= kMaxBlock; ++K) {
    for (std::uint32_t depth : {0u, 1u, 3u, 9u}) {
      for (std::uint32_t n = 0; n <= (K == 1 ? 4 : 2) * kLongest; ++n) {
        for (bool withStart : {false, true}) {
          SCOPED_TRACE("K = " + std::to_string(K) + ", depth = " + std::to_string(depth) +
                       ", n = " + std::to_string(n) + (withStart ? ", in place" : ", from +0.0"));
          std::vector<std::vector<double>> y(K), a(depth), b(K), expected(K);
          double* out[kMaxBlock];
          const double* in[kMaxBlock];
          const double* scales[kMaxBlock];
          std::vector<const double*> columns(depth);
          for (std::uint32_t t = 0; t < depth; ++t) columns[t] = (a[t] = values(n, true)).data();
          for (std::uint32_t r = 0; r < K; ++r) {
            y[r] = values(n, true);
            b[r] = values(depth, false);
            out[r] = y[r].data();
            in[r] = y[r].data();
            scales[r] = b[r].data();
            expected[r].resize(n);
            for (std::uint32_t i = 0; i < n; ++i) {
              double sum = withStart ? 0.0 + y[r][i] : 0.0;
              for (std::uint32_t t = 0; t < depth; ++t) sum = sum + a[t][i] * b[r][t];
              expected[r][i] = sum;
            }
          }
          steps().addProducts[K - 1](out, withStart ? in : nullptr, columns.data(), scales, depth, n);
          for (std::uint32_t r = 0; r < K; ++r) EXPECT_TRUE(sameBits(expected[r], y[r])) << "output " << r;
        }
      }
    }
  }
}

// Column counts around the passes of eight columns (none, part of one, one,
// one and part, two and part), every remainder of the rows past two turns
// of four registers in every build (AVX-512's turn is 32 rows), columns
// with room between them, and y full of NaNs beforehand, which must not
// show through. Besides the pool's values, columns of -0.0 and x of 1.0:
// every product is -0.0, and only the start at +0.0 makes the sums +0.0.
TEST_P(VectorStepsBuild, MultiplyColumnsSumsInOrderFromTheStart) {
  constexpr std::uint32_t kGap = 3, kRows = 96;
  for (bool negativeZeros : {false, true}) {
    for (std::uint32_t count : {0u, 1u, 7u, 8u, 9u, 19u}) {
      for (std::uint32_t n = 0; n <= kRows; ++n) {
        SCOPED_TRACE("count = " + std::to_string(count) + ", n = " + std::to_string(n) +
                     (negativeZeros ? ", columns of -0.0" : ""));
        const std::uint32_t size = static_cast<std::uint32_t>((n + kGap) * count);
        const std::vector<double> columns =
            negativeZeros ? std::vector<double>(size, -0.0) : values(size, true);
        const std::vector<double> x =
            negativeZeros ? std::vector<double>(count, 1.0) : values(count, false);
        std::vector<double> expected(n), y(n, kNaN);
        for (std::uint32_t i = 0; i < n; ++i) {
          double sum = 0.0;
          for (std::uint32_t j = 0; j < count; ++j) sum = sum + columns[i + j * (n + kGap)] * x[j];
          expected[i] = sum;
        }
        steps().multiplyColumns(columns.data(), n + kGap, count, x.data(), y.data(), n);
        EXPECT_TRUE(sameBits(expected, y));
      }
    }
  }
}

// The measuring product, one and two outputs, every remainder of the rows:
// the sums of addProducts, and the sum of the magnitudes it read (exact
// here: sixteenths below 8, a few hundred of them).
TEST_P(VectorStepsBuild, AddProductsMeasuringSumsAndMeasures) {
  for (std::uint32_t K = 1; K <= 2; ++K) {
    for (std::uint32_t depth : {1u, 3u, 8u}) {
      for (std::uint32_t n = 0; n <= 2 * kLongest; ++n) {
        for (bool withStart : {false, true}) {
          SCOPED_TRACE("K = " + std::to_string(K) + ", depth = " + std::to_string(depth) +
                       ", n = " + std::to_string(n) + (withStart ? ", in place" : ", from +0.0"));
          std::vector<std::vector<double>> a(depth);
          std::vector<const double*> columns(depth);
          double magnitudes = 0.0;
          for (std::uint32_t t = 0; t < depth; ++t) {
            for (std::uint32_t i = 0; i < n; ++i) {
              a[t].push_back(static_cast<double>(random_() % 97) / 16.0 - 3.0);
              magnitudes += std::fabs(a[t].back());
            }
            columns[t] = a[t].data();
          }
          Products p = products(K, n, a, withStart);
          const double measured = steps().addProductsMeasuring[K - 1](
              p.out, withStart ? p.out : nullptr, columns.data(), p.scales, depth, n);
          for (std::uint32_t r = 0; r < K; ++r) EXPECT_TRUE(sameBits(p.expected[r], p.y[r])) << "output " << r;
          EXPECT_TRUE(sameBits({magnitudes}, {measured}));
        }
      }
    }
  }
}

// The product that measures each row it reads: every block width, every
// remainder of the rows past two turns, the sums of addProducts from +0.0,
// and each row's own sum of magnitudes (exact here, as above), NaN and
// infinity included where a row holds one.
TEST_P(VectorStepsBuild, AddProductsMeasuringEachSumsAndMeasuresEachRow) {
  for (std::uint32_t K = 1; K <= kMaxBlock; ++K) {
    for (std::uint32_t depth : {1u, 3u, 9u}) {
      for (std::uint32_t n = 0; n <= 2 * kLongest; ++n) {
        SCOPED_TRACE("K = " + std::to_string(K) + ", depth = " + std::to_string(depth) +
                     ", n = " + std::to_string(n));
        std::vector<std::vector<double>> a(depth);
        std::vector<const double*> columns(depth);
        std::vector<double> magnitudes(depth, 0.0);
        for (std::uint32_t t = 0; t < depth; ++t) {
          for (std::uint32_t i = 0; i < n; ++i) {
            a[t].push_back(static_cast<double>(random_() % 97) / 16.0 - 3.0);
            if (t == 1 && i == n / 2) a[t].back() = kNaN;
            if (t == 2 && i + 1 == n) a[t].back() = -kInf;
            magnitudes[t] += std::fabs(a[t].back());
          }
          columns[t] = a[t].data();
        }
        Products p = products(K, n, a, false);
        std::vector<double> lanes(sm_kernel::kMaxLanes * depth, kNaN), measured(depth, kNaN);
        steps().addProductsMeasuringEach[K - 1](p.out, columns.data(), p.scales, depth, n,
                                                lanes.data(), measured.data());
        for (std::uint32_t r = 0; r < K; ++r) EXPECT_TRUE(sameBits(p.expected[r], p.y[r])) << "output " << r;
        for (std::uint32_t t = 0; t < depth; ++t) {
          if (std::isnan(magnitudes[t]))
            EXPECT_TRUE(std::isnan(measured[t])) << "row " << t;
          else
            EXPECT_EQ(magnitudes[t], measured[t]) << "row " << t;
        }
      }
    }
  }
}

// The packed product against the plain one over the same values: every
// block width, depths from none to past an unrolled turn, one micro-panel
// and several (whole groups of panels taken side by side and every
// remainder after them), with and without a start vector.
TEST_P(VectorStepsBuild, AddPackedProductsSumsInOrderFromTheStart) {
  constexpr std::uint32_t R = sm_kernel::kMicroRows;
  for (std::uint32_t K = 1; K <= kMaxBlock; ++K) {
    for (std::uint32_t depth : {0u, 1u, 3u, 9u}) {
      for (std::uint32_t panels : {1u, 2u, 3u, 5u, 6u, 7u}) {
        for (bool withStart : {false, true}) {
          SCOPED_TRACE("K = " + std::to_string(K) + ", depth = " + std::to_string(depth) +
                       ", panels = " + std::to_string(panels) +
                       (withStart ? ", in place" : ", from +0.0"));
          const std::uint32_t n = panels * R;
          const std::size_t stride = std::size_t{R} * depth + 5;  // room between the panels
          std::vector<std::vector<double>> a(depth);
          for (std::uint32_t t = 0; t < depth; ++t) a[t] = values(n, true);
          std::vector<double> packed(panels * stride);
          for (std::uint32_t t = 0; t < depth; ++t)
            for (std::uint32_t i = 0; i < n; ++i) packed[i / R * stride + t * R + i % R] = a[t][i];
          Products p = products(K, n, a, withStart);
          steps().addPackedProducts[K - 1](p.out, withStart ? p.out : nullptr, packed.data(), stride,
                                           p.scales, depth, panels);
          for (std::uint32_t r = 0; r < K; ++r) EXPECT_TRUE(sameBits(p.expected[r], p.y[r])) << "output " << r;
        }
      }
    }
  }
}

// Every length: whole micro-panels and a partial last one, filled up with
// +0.0, each panelStride values from the one before; the sum of the
// magnitudes comes back (exact here: sixteenths, a few dozen of them).
TEST_P(VectorStepsBuild, PackColumnCopiesAndMeasures) {
  constexpr std::uint32_t R = sm_kernel::kMicroRows;
  constexpr std::size_t kStride = 3 * R;
  for (std::uint32_t rows = 0; rows <= 3 * R + 3; ++rows) {
    std::vector<double> column(rows);
    double sum = 0.0;
    for (double& v : column) {
      v = static_cast<double>(random_() % 97) / 16.0 - 3.0;
      sum += std::fabs(v);
    }
    const std::uint32_t panels = (rows + R - 1) / R;
    std::vector<double> to(panels * kStride + R, -7.0), expected = to;
    for (std::uint32_t i = 0; i < panels * R; ++i)
      expected[i / R * kStride + i % R] = i < rows ? column[i] : 0.0;
    const double measured = steps().packColumn(column.data(), rows, to.data(), kStride, column.data());
    EXPECT_TRUE(sameBits(expected, to)) << "rows = " << rows;
    EXPECT_TRUE(sameBits({sum}, {measured})) << "rows = " << rows;
  }
}

// Every count of vectors and every remainder of the rows, specials
// included; and a NaN that alpha carries keeps its sign, as in y - alpha * x
// (a negated alpha added would flip it).
TEST_P(VectorStepsBuild, SubtractMultiplesAsWritten) {
  for (std::uint32_t count = 1; count <= kMaxBlock; ++count) {
    for (std::uint32_t n = 0; n <= kLongest; ++n) {
      SCOPED_TRACE("count = " + std::to_string(count) + ", n = " + std::to_string(n));
      const std::vector<double> x = values(n, true), alpha = values(count, true);
      std::vector<std::vector<double>> y(count), expected(count);
      double* vectors[kMaxBlock];
      for (std::uint32_t r = 0; r < count; ++r) {
        y[r] = values(n, true);
        vectors[r] = y[r].data();
        for (std::uint32_t i = 0; i < n; ++i) expected[r].push_back(y[r][i] - alpha[r] * x[i]);
      }
      steps().subtractMultiples(vectors, alpha.data(), count, x.data(), n);
      for (std::uint32_t r = 0; r < count; ++r) EXPECT_TRUE(sameBits(expected[r], y[r])) << "vector " << r;
    }
  }
  const double negativeNaN = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});
  for (std::uint32_t n = 1; n <= kLongest; ++n) {
    std::vector<double> y(n, 0.5);
    const std::vector<double> x(n, 2.0);
    double* vectors[] = {y.data()};
    steps().subtractMultiples(vectors, &negativeNaN, 1, x.data(), n);
    for (std::uint32_t i = 0; i < n; ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(y[i]), 0xfff8000000000000u) << "n = " << n << ", at " << i;
  }
}

// A pivot step's carry: each vector's multiple is its component divided by
// beta, taken before the vector changes (the component's own row too), then
// y - alpha * x; every count, every row as the component, specials included.
TEST_P(VectorStepsBuild, CarryMultiplesDivideThenSubtract) {
  for (std::uint32_t count = 1; count <= kMaxBlock; ++count) {
    for (std::uint32_t n = 1; n <= kLongest; ++n) {
      for (std::uint32_t component = 0; component < n; ++component) {
        SCOPED_TRACE("count = " + std::to_string(count) + ", n = " + std::to_string(n) +
                     ", component = " + std::to_string(component));
        const std::vector<double> x = values(n, true);
        const double beta = values(1, false)[0] - 0.5;
        std::vector<std::vector<double>> y(count), expected(count);
        double* vectors[kMaxBlock];
        for (std::uint32_t r = 0; r < count; ++r) {
          y[r] = values(n, true);
          vectors[r] = y[r].data();
          const double alpha = y[r][component] / beta;
          for (std::uint32_t i = 0; i < n; ++i) expected[r].push_back(y[r][i] - alpha * x[i]);
        }
        steps().carryMultiples(vectors, count, component, beta, x.data(), n);
        for (std::uint32_t r = 0; r < count; ++r)
          EXPECT_TRUE(sameBits(expected[r], y[r])) << "vector " << r;
      }
    }
  }
}

// Every block width, depths from none to past a register's worth, every
// remainder of the rows (one vector takes four registers of rows a turn),
// specials included: the differences in order, each as y - alpha * x.
TEST_P(VectorStepsBuild, SubtractProductsInOrder) {
  for (std::uint32_t K = 1; K <= kMaxBlock; ++K) {
    for (std::uint32_t depth : {0u, 1u, 3u, 9u}) {
      for (std::uint32_t n = 0; n <= 2 * kLongest; ++n) {
        SCOPED_TRACE("K = " + std::to_string(K) + ", depth = " + std::to_string(depth) +
                     ", n = " + std::to_string(n));
        std::vector<std::vector<double>> y(K), x(depth), alpha(K), expected(K);
        double* vectors[kMaxBlock];
        const double* multiples[kMaxBlock];
        std::vector<const double*> rows(depth);
        for (std::uint32_t t = 0; t < depth; ++t) rows[t] = (x[t] = values(n, true)).data();
        for (std::uint32_t r = 0; r < K; ++r) {
          y[r] = values(n, true);
          alpha[r] = values(depth, true);
          vectors[r] = y[r].data();
          multiples[r] = alpha[r].data();
          for (std::uint32_t i = 0; i < n; ++i) {
            double difference = y[r][i];
            for (std::uint32_t t = 0; t < depth; ++t) difference = difference - alpha[r][t] * x[t][i];
            expected[r].push_back(difference);
          }
        }
        steps().subtractProducts[K - 1](vectors, rows.data(), multiples, depth, n);
        for (std::uint32_t r = 0; r < K; ++r) EXPECT_TRUE(sameBits(expected[r], y[r])) << "vector " << r;
      }
    }
  }
}

// Every remainder of the rows past two turns of sixteen, the factor's
// column at each row, one to three columns with room between them that
// stays untouched, specials included: each column against the plain loop,
// with s read before the column changes.
TEST_P(VectorStepsBuild, ApplyColumnFactorColumnByColumn) {
  constexpr std::uint32_t kGap = 3, kRows = 48;  // kGap: values between one column and the next
  for (std::uint32_t n = 1; n <= kRows; ++n) {
    for (std::uint32_t c = 0; c < n; ++c) {
      for (std::uint32_t count = 1; count <= 3; ++count) {
        SCOPED_TRACE("n = " + std::to_string(n) + ", c = " + std::to_string(c) +
                     ", count = " + std::to_string(count));
        const std::size_t ld = n + kGap;
        const std::vector<double> f = values(n, true);
        std::vector<double> columns = values(static_cast<std::uint32_t>(ld * count), true);
        std::vector<double> expected = columns;
        for (std::uint32_t j = 0; j < count; ++j) {
          double* x = expected.data() + j * ld;
          const double s = x[c];
          for (std::uint32_t i = 0; i < n; ++i) x[i] = (0.0 + x[i]) + f[i] * s;
          x[c] = 0.0 + f[c] * s;
        }
        steps().applyColumnFactor(columns.data(), ld, count, f.data(), c, n);
        EXPECT_TRUE(sameBits(expected, columns));
      }
    }
  }
}

// Two factors in one stream: every remainder of the rows past two lines of
// eight, the two factors' columns at every pair of rows (the same row
// twice, the first row and the last among them), one to three columns with
// room between them that stays untouched, specials included: the same bits
// as applyColumnFactor with one factor and then the other.
TEST_P(VectorStepsBuild, ApplyTwoColumnFactorsAsOneAfterTheOther) {
  constexpr std::uint32_t kGap = 3;  // values between one column and the next
  for (std::uint32_t n = 1; n <= 2 * kLongest; ++n) {
    for (std::uint32_t c = 0; c < n; ++c) {
      for (std::uint32_t d = 0; d < n; ++d) {
        const std::uint32_t count = 1 + (c + d) % 3;
        SCOPED_TRACE("n = " + std::to_string(n) + ", c = " + std::to_string(c) +
                     ", d = " + std::to_string(d) + ", count = " + std::to_string(count));
        const std::size_t ld = n + kGap;
        const std::vector<double> f = values(n, true), h = values(n, true);
        const sm_kernel::Factor pair[2] = {{f.data(), c, 1.0, 0.0}, {h.data(), d, 1.0, 0.0}};
        std::vector<double> columns = values(static_cast<std::uint32_t>(ld * count), true);
        std::vector<double> expected = columns;
        steps().applyColumnFactor(expected.data(), ld, count, f.data(), c, n);
        steps().applyColumnFactor(expected.data(), ld, count, h.data(), d, n);
        steps().applyTwoColumnFactors(columns.data(), ld, count, pair, n);
        EXPECT_TRUE(sameBits(expected, columns));
      }
    }
  }
}

// Several factors on one to six columns (a block of four side by side and
// the rest one at a time), their columns anywhere and now and then the
// same twice running, specials included: each column against the plain
// loop of one factor after the other, with each s read as the factor
// before left it.
TEST_P(VectorStepsBuild, ApplyFactorsToColumnsOneAfterTheOther) {
  constexpr std::uint32_t kGap = 3;  // values between one column and the next
  for (std::uint32_t n = 1; n <= 2 * kLongest; ++n) {
    for (std::uint32_t m : {1u, 2u, 3u, 5u}) {
      for (std::uint32_t count = 1; count <= 6; ++count) {
        SCOPED_TRACE("n = " + std::to_string(n) + ", m = " + std::to_string(m) +
                     ", count = " + std::to_string(count));
        const std::size_t ld = n + kGap;
        std::vector<std::vector<double>> f(m);
        std::vector<sm_kernel::Factor> factors(m);
        for (std::uint32_t t = 0; t < m; ++t) {
          f[t] = values(n, true);
          const std::uint32_t c = t > 0 && random_() % 4 == 0 ? factors[t - 1].column : random_() % n;
          factors[t] = sm_kernel::Factor{f[t].data(), c, 1.0, 0.0};
        }
        std::vector<double> columns = values(static_cast<std::uint32_t>(ld * count), true);
        std::vector<double> expected = columns;
        for (std::uint32_t j = 0; j < count; ++j) {
          double* x = expected.data() + j * ld;
          for (std::uint32_t t = 0; t < m; ++t) {
            const std::uint32_t c = factors[t].column;
            const double s = x[c];
            for (std::uint32_t i = 0; i < n; ++i) x[i] = (0.0 + x[i]) + f[t][i] * s;
            x[c] = 0.0 + f[t][c] * s;
          }
        }
        steps().applyFactorsToColumns(columns.data(), ld, count, factors.data(), m, n);
        EXPECT_TRUE(sameBits(expected, columns));
      }
    }
  }
}

// The bound itself passes, the next double above it, an infinity or a NaN
// anywhere fails; at DBL_MAX this is the test for finite values.
TEST_P(VectorStepsBuild, AllWithinFindsAnyLargerValueAnywhere) {
  for (double bound : {3.0, std::numeric_limits<double>::max()}) {
    for (std::uint32_t n = 0; n <= kLongest; ++n) {
      std::vector<double> x(n + 1, 0.5);
      x[n] = -bound;
      EXPECT_TRUE(steps().allWithin(x.data(), n + 1, bound)) << "n = " << n;
      for (double larger : {std::nextafter(bound, kInf), -kInf, kNaN}) {
        for (std::uint32_t i = 0; i <= n; ++i) {
          const double kept = x[i];
          x[i] = larger;
          EXPECT_FALSE(steps().allWithin(x.data(), n + 1, bound)) << "n = " << n << ", at " << i;
          x[i] = kept;
        }
      }
    }
  }
}

// The sum of the magnitudes however the values fall into registers (exact
// here: sixteenths below 8, a few dozen of them); an infinity anywhere makes
// it infinite, a NaN anywhere a NaN; and past the largest double it is
// infinite, never below the largest magnitude.
TEST_P(VectorStepsBuild, MagnitudeSumWherever) {
  constexpr std::uint32_t kLonger = 2 * kLongest;  // past two turns of four registers
  for (std::uint32_t n = 0; n <= kLonger; ++n) {
    std::vector<double> x(n);
    double sum = 0.0;
    for (double& v : x) {
      v = static_cast<double>(random_() % 97) / 16.0 - 3.0;
      sum += std::fabs(v);
    }
    EXPECT_TRUE(sameBits({sum}, {steps().magnitudeSum(x.data(), n)})) << "n = " << n;
    for (std::uint32_t at = 0; at < n; ++at) {
      const double kept = x[at];
      x[at] = kNaN;
      EXPECT_TRUE(std::isnan(steps().magnitudeSum(x.data(), n))) << "NaN at " << at;
      x[at] = -kInf;
      EXPECT_EQ(steps().magnitudeSum(x.data(), n), kInf) << "at " << at;
      x[at] = -std::numeric_limits<double>::max();
      if (n > 1) {
        x[(at + 1) % n] = std::numeric_limits<double>::max();
        EXPECT_EQ(steps().magnitudeSum(x.data(), n), kInf) << "at " << at;
        x[(at + 1) % n] = 0.5;
      }
      EXPECT_GE(steps().magnitudeSum(x.data(), n), std::numeric_limits<double>::max()) << "at " << at;
      x[at] = kept;
    }
  }
}

// The factor's column a register of rows a division: the bits of the plain
// expression at every row, every remainder of two registers of rows, with
// the factor's own column at each place, and quotients that overflow,
// underflow or round, and the largest magnitude among them.
TEST_P(VectorStepsBuild, DivideFactorColumnAsThePlainExpression) {
  const double betas[] = {3.0, -0.7, 1e-300, 1e300, 0.1};
  std::uniform_real_distribution<double> spread(-2.0, 2.0);
  for (std::uint32_t n = 1; n <= 17; ++n) {  // two registers of eight and one row
    for (std::uint32_t c = 0; c < n; ++c) {
      for (const double beta : betas) {
        SCOPED_TRACE("n = " + std::to_string(n) + ", c = " + std::to_string(c) +
                     ", beta = " + std::to_string(beta));
        std::vector<double> v(n);
        for (double& x : v) x = spread(random_);
        v[(c + 1) % n] = -0.0;
        if (n > 2) v[(c + 2) % n] = std::numeric_limits<double>::max();
        std::vector<double> expected(n);
        for (std::uint32_t i = 0; i < n; ++i) expected[i] = (i == c ? 1.0 : 0.0) - (1.0 * v[i]) / beta;
        double largest = 0.0;
        for (const double g : expected) largest = std::max(largest, std::fabs(g));
        EXPECT_EQ(steps().divideFactorColumn(v.data(), n, c, beta), largest);
        EXPECT_TRUE(sameBits(expected, v));
      }
    }
  }
}

// Every count up to past a register of eight, specials among the values and
// as the divisor (a zero, an infinity, a NaN): each quotient the plain one,
// the signs of zeros and of NaNs included.
TEST_P(VectorStepsBuild, DivideEachAsThePlainQuotient) {
  for (double divisor : {3.0, -0.1, 0.0, -0.0, kInf, kNaN, 1e-310}) {
    for (std::uint32_t n = 0; n <= kLongest; ++n) {
      SCOPED_TRACE("divisor " + std::to_string(divisor) + ", n = " + std::to_string(n));
      std::vector<double> x = values(n, true), expected(n);
      for (std::uint32_t i = 0; i < n; ++i) expected[i] = x[i] / divisor;
      steps().divideEach(x.data(), n, divisor);
      EXPECT_TRUE(sameBits(expected, x));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, VectorStepsBuild, ::testing::ValuesIn(sm_kernel::vectorBuilds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
