// The complex vector loops build against build: the plain, baseline, AVX
// and AVX-512 loops give the same bits on the same inputs, special values
// included, and those of a plain scalar transcription. A build the
// processor lacks is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ComplexArithmetic.hpp"
#include "ComplexCases.hpp"
#include "ComplexSteps.hpp"
#include "VectorBuilds.hpp"

namespace {

using sm_kernel::ComplexSteps;

struct Build {
  const char* name;
  const ComplexSteps* steps;
  bool present;
};

// One complex build for each build of the real loops, from their registry.
std::vector<Build> builds() {
  std::vector<Build> list;
  for (const sm_kernel::VectorBuild& build : sm_kernel::vectorBuilds())
    list.push_back({build.name, sm_kernel::complexStepsNamed(build.name), build.runsHere()});
  return list;
}

std::vector<double> interleavedValues(complex_test::ComplexCaseGenerator& generate, std::size_t count) {
  std::vector<double> v(2 * count);
  for (std::size_t i = 0; i < count; i++) {
    const auto x = generate.value(0.1);
    v[2 * i] = x.real();
    v[2 * i + 1] = x.imag();
  }
  return v;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t i = 0; i < a.size(); i++)
    if (!complex_test::sameBits(a[i], b[i])) return false;
  return a.size() == b.size();
}

// A copy of interleaved values that starts `place` complex values past the
// start of a cache line.
class PlacedColumns {
 public:
  PlacedColumns(const std::vector<double>& values, std::uint32_t place)
      : store_(values.size() + 16), count_(values.size()) {
    const std::uintptr_t line = (reinterpret_cast<std::uintptr_t>(store_.data()) + 63) / 64 * 64;
    start_ = reinterpret_cast<double*>(line) + 2 * place;
    std::copy(values.begin(), values.end(), start_);
  }
  double* at(std::size_t value) { return start_ + 2 * value; }
  std::vector<double> values() const { return std::vector<double>(start_, start_ + count_); }

 private:
  std::vector<double> store_;
  std::size_t count_;
  double* start_;
};

TEST(ComplexSteps, EveryBuildGivesTheScalarBits) {
  complex_test::ComplexCaseGenerator generate(3);
  // Rows n and updates m: 6 updates go as blocks of 4 and 2, 5 as 4 and 1,
  // and one update alone takes blocks of four registers first.
  struct Order {
    std::uint32_t n, m;
  };
  const Order orders[] = {{1, 6}, {7, 6}, {16, 6}, {37, 6}, {530, 6}, {7, 5}, {37, 5}, {53, 5}, {530, 5}};
  for (const auto [n, m] : orders) {
    const std::uint32_t depth = 5;
    const std::uint32_t rows = (n + 15) / 16 * 16;
    const std::vector<double> columns = interleavedValues(generate, std::size_t{n} * depth);
    const std::vector<double> updates = interleavedValues(generate, std::size_t{depth} * m);
    const std::vector<double> start = interleavedValues(generate, std::size_t{rows} * m);
    // The scalar transcriptions, from ComplexArithmetic.hpp's operations.
    // The two sums of update k, interleaved, at 4 * rows * k (by the real
    // parts of u) and 2 * rows after it (by the imaginary parts).
    const std::vector<double> sumsStart = interleavedValues(generate, std::size_t{2} * rows * m);
    std::vector<double> products(sumsStart), carried(start), applied(columns);
    for (std::uint32_t k = 0; k < m; k++)
      for (std::uint32_t part = 0; part < 2; part++)
        for (std::uint32_t i = 0; i < n; i++) {
          double* sum = products.data() + (2 * k + part) * 2 * rows + 2 * i;
          sm_kernel::Complex s{sum[0], sum[1]};
          for (std::uint32_t t = 0; t < depth; t++)
            s = sm_kernel::sum(s, sm_kernel::timesReal({columns[2 * (t * n + i)], columns[2 * (t * n + i) + 1]},
                                                       updates[2 * (k * depth + t) + part]));
          sum[0] = s.re;
          sum[1] = s.im;
        }
    const sm_kernel::Complex alpha{updates[0], updates[1]};
    for (std::uint32_t i = 0; i < rows; i++) {
      const sm_kernel::Complex y{start[i], start[rows + i]}, c{start[2 * rows + i], start[3 * rows + i]};
      const sm_kernel::Complex r = sm_kernel::difference(y, sm_kernel::product(alpha, c));
      carried[i] = r.re;
      carried[rows + i] = r.im;
    }
    // The factors: the first `depth` planar start vectors; scales from updates.
    for (std::uint32_t col = 0; col < depth; col++)
      for (std::uint32_t i = 0; i < n; i++) {
        sm_kernel::Complex x = sm_kernel::cleared({columns[2 * (col * n + i)], columns[2 * (col * n + i) + 1]});
        for (std::uint32_t t = 0; t < m; t++)
          x = sm_kernel::sum(x, sm_kernel::product({start[t * 2 * rows + i], start[t * 2 * rows + rows + i]},
                                                    {updates[2 * (col * m + t)], updates[2 * (col * m + t) + 1]}));
        applied[2 * (col * n + i)] = x.re;
        applied[2 * (col * n + i) + 1] = x.im;
      }
    // One factor, the first start vector, its parts given twice over; the
    // scale of column r the r-th update value.
    std::vector<double> appliedOne(columns), gReRe(2 * rows), gImIm(2 * rows);
    for (std::uint32_t i = 0; i < rows; i++) {
      gReRe[2 * i] = gReRe[2 * i + 1] = start[i];
      gImIm[2 * i] = gImIm[2 * i + 1] = start[rows + i];
    }
    for (std::uint32_t col = 0; col < depth; col++)
      for (std::uint32_t i = 0; i < n; i++) {
        const sm_kernel::Complex x = sm_kernel::sum(
            sm_kernel::cleared({columns[2 * (col * n + i)], columns[2 * (col * n + i) + 1]}),
            sm_kernel::product({start[i], start[rows + i]}, {updates[2 * col], updates[2 * col + 1]}));
        appliedOne[2 * (col * n + i)] = x.re;
        appliedOne[2 * (col * n + i) + 1] = x.im;
      }
    // One factor from the two sums of update 0, by a divisor of either
    // branch of Smith's quotient.
    const sm_kernel::Divisor divisors[2] = {sm_kernel::divisorOf({updates[0] + 2.0, updates[1]}),
                                            sm_kernel::divisorOf({updates[0], updates[1] + 2.0})};
    std::vector<double> oneFactor[2];
    for (std::uint32_t b = 0; b < 2; b++) {
      oneFactor[b].assign(4 * n, 0.0);
      for (std::uint32_t i = 0; i < n; i++) {
        const double* byRe = sumsStart.data() + 2 * i;
        const double* byIm = byRe + 2 * rows;
        const sm_kernel::Complex q = sm_kernel::quotient(
            sm_kernel::joinedSums({byRe[0], byRe[1]}, {byIm[0], byIm[1]}), divisors[b]);
        oneFactor[b][2 * i] = oneFactor[b][2 * i + 1] = 0.0 - q.re;
        oneFactor[b][2 * n + 2 * i] = oneFactor[b][2 * n + 2 * i + 1] = 0.0 - q.im;
      }
    }
    for (const Build& build : builds()) {
      if (!build.present) continue;
      SCOPED_TRACE(std::string(build.name) + " n=" + std::to_string(n) + " m=" + std::to_string(m));
      std::vector<double*> byRe(m), byIm(m);
      std::vector<const double*> col(depth), u(m), gRe(m), gIm(m);
      for (std::uint32_t k = 0; k < m; k++) {
        u[k] = updates.data() + 2 * k * depth;
        gRe[k] = start.data() + k * 2 * rows;
        gIm[k] = gRe[k] + rows;
      }
      // The columns at every place within a cache line, the loops taking
      // the rows before the first whole line one value at a time.
      for (std::uint32_t place = 0; place < 4; place++) {
        PlacedColumns placed(columns, place);
        for (std::uint32_t t = 0; t < depth; t++) col[t] = placed.at(t * n);
        std::vector<double> sums(sumsStart);
        for (std::uint32_t k = 0; k < m; k++) {
          byRe[k] = sums.data() + k * 4 * rows;
          byIm[k] = byRe[k] + 2 * rows;
        }
        build.steps->addProducts(byRe.data(), byIm.data(), m, false, col.data(), u.data(), depth, n);
        EXPECT_TRUE(sameBits(products, sums)) << "addProducts, place " << place;
        std::vector<double*> xs(depth);
        for (std::uint32_t t = 0; t < depth; t++) xs[t] = placed.at(t * n);
        build.steps->addOneFactorProducts(xs.data(), depth, gReRe.data(), gImIm.data(), updates.data(), 0, n);
        EXPECT_TRUE(sameBits(appliedOne, placed.values())) << "addOneFactorProducts, place " << place;
      }
      for (std::uint32_t b = 0; b < 2; b++) {
        std::vector<double> pairs(4 * n, -1.0);
        build.steps->prepareOneFactor(sumsStart.data(), sumsStart.data() + 2 * rows, n, divisors[b],
                                      pairs.data(), pairs.data() + 2 * n);
        EXPECT_TRUE(sameBits(oneFactor[b], pairs)) << "prepareOneFactor, branch " << b;
      }
      for (std::uint32_t t = 0; t < depth; t++) col[t] = columns.data() + 2 * t * n;
      std::vector<double> y(start);
      build.steps->subtractMultiple(y.data(), y.data() + rows, alpha.re, alpha.im, y.data() + 2 * rows,
                                    y.data() + 3 * rows, rows);
      y.resize(2 * rows);
      EXPECT_TRUE(sameBits(std::vector<double>(carried.begin(), carried.begin() + 2 * rows), y))
          << "subtractMultiple";
      std::vector<double> x(columns);
      std::vector<double*> xs(depth);
      for (std::uint32_t t = 0; t < depth; t++) xs[t] = x.data() + 2 * t * n;
      build.steps->addFactorProducts(xs.data(), depth, gRe.data(), gIm.data(), updates.data(), m, 0, n);
      EXPECT_TRUE(sameBits(applied, x)) << "addFactorProducts";
      // The pivot rows of the same columns, factors on rows 0, n-1 and 0
      // again and so on, against the same operations one row at a time.
      std::vector<std::uint32_t> pivotRows = {0}, pivotSlot(m);
      if (n > 1) pivotRows.push_back(n - 1);
      for (std::uint32_t t = 0; t < m; t++) pivotSlot[t] = t % pivotRows.size();
      std::vector<double> scales(2 * m * sm_kernel::kComplexColumnsTogether), values(2 * 16 * m);
      build.steps->followPivotRows(xs.data(), depth, pivotRows.data(), pivotRows.size(), pivotSlot.data(),
                                   gRe.data(), gIm.data(), m, scales.data(), values.data());
      for (std::uint32_t col = 0; col < depth; col++) {
        std::vector<sm_kernel::Complex> v;
        for (std::uint32_t row : pivotRows) v.push_back(sm_kernel::cleared({x[2 * (col * n + row)], x[2 * (col * n + row) + 1]}));
        for (std::uint32_t t = 0; t < m; t++) {
          const sm_kernel::Complex s = v[pivotSlot[t]];
          EXPECT_TRUE(complex_test::sameBits(scales[2 * (m * col + t)], s.re) &&
                      complex_test::sameBits(scales[2 * (m * col + t) + 1], s.im)) << "scale " << t;
          for (std::uint32_t r = 0; r < pivotRows.size(); r++) {
            const sm_kernel::Complex p = sm_kernel::product({gRe[t][pivotRows[r]], gIm[t][pivotRows[r]]}, s);
            v[r] = r == pivotSlot[t] ? sm_kernel::sum({0.0, 0.0}, p) : sm_kernel::sum(v[r], p);
          }
        }
        for (std::uint32_t r = 0; r < pivotRows.size(); r++)
          EXPECT_TRUE(complex_test::sameBits(values[32 * r + col], v[r].re) &&
                      complex_test::sameBits(values[32 * r + 16 + col], v[r].im)) << "pivot row " << r;
      }
    }
  }
}

}  // namespace
