// The registry of vector builds and the choice between them, and every build
// the processor runs against the plain build, loop by loop: the same inputs,
// specials among them, the same bits out.
#include "VectorBuilds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "Factor.hpp"
#include "KernelTestSupport.hpp"
#include "VectorBuildNames.hpp"

namespace {

using kernel_test::sameBits;
using sm_kernel::kMaxBlock;
using sm_kernel::kMicroRows;
using sm_kernel::VectorBuild;
using sm_kernel::VectorSteps;

bool yes() { return true; }
bool no() { return false; }

// The other tests here take front() as the plain build and run it without asking runsHere, so both
// facts are checked first. insert().second is false for a name already in the set, which is how a
// duplicate shows.
TEST(VectorBuilds, PlainFirstAndRunningEverywhereNamesApart) {
  const auto builds = sm_kernel::vectorBuilds();
  ASSERT_FALSE(builds.empty());
  EXPECT_STREQ(builds.front().name, "plain");
  EXPECT_TRUE(builds.front().runsHere());
  std::set<std::string> names;
  for (const VectorBuild& build : builds) EXPECT_TRUE(names.insert(build.name).second) << build.name;
  // The build's list, by which the tests run again on each build.
  std::set<std::string> listed;
  // The list is split at white space and compared as a set, so its order doesn't matter, but a
  // name on one side alone fails.
  std::istringstream words(SM_VECTOR_BUILD_NAMES);
  for (std::string word; words >> word;) listed.insert(word);
  EXPECT_EQ(names, listed);
}

// A named build where it runs; the widest that runs for anything else,
// including a build the processor lacks, and never one that cannot run.
TEST(VectorBuilds, ChoosesTheNamedBuildOrTheWidestThatRuns) {
  // Only the name of the chosen build is compared, so all the made-up builds can share the plain
  // build's steps.
  const VectorSteps* steps = sm_kernel::vectorBuilds().front().steps;
  // The entries run from narrowest to widest. With avx512 unable to run, the widest left is avx,
  // which is what no request, an unknown name or "avx512" itself must give.
  const VectorBuild lackingTheWidest[] = {
      {"plain", steps, yes}, {"baseline", steps, yes}, {"avx", steps, yes}, {"avx512", steps, no}};
  // A gap in the middle: a request for avx, which can't run here, must give avx512, the widest
  // that runs, and not the next narrower build, baseline.
  const VectorBuild lackingAMiddleOne[] = {
      {"plain", steps, yes}, {"baseline", steps, yes}, {"avx", steps, no}, {"avx512", steps, yes}};
  struct Case {
    std::span<const VectorBuild> builds;
    const char* request;
    const char* chosen;
  } cases[] = {
      {lackingTheWidest, nullptr, "avx"},      {lackingTheWidest, "auto", "avx"},
      {lackingTheWidest, "", "avx"},           {lackingTheWidest, "avx512", "avx"},
      {lackingTheWidest, "AVX", "avx"},        {lackingTheWidest, "sse2", "avx"},
      {lackingTheWidest, "baseline", "baseline"}, {lackingTheWidest, "plain", "plain"},
      {lackingAMiddleOne, nullptr, "avx512"},  {lackingAMiddleOne, "avx", "avx512"},
      {lackingAMiddleOne, "baseline", "baseline"},
  };
  // A null request is printed as "(none)", because a null char pointer must not be streamed.
  for (const Case& c : cases)
    EXPECT_STREQ(sm_kernel::chooseVectorBuild(c.builds, c.request).name, c.chosen)
        << "request " << (c.request ? c.request : "(none)");
}

// Each loop of the table as one run over its inputs, drawn from `random`,
// returning everything it wrote (and what it returned, where that is the
// same in every build) in one vector.
using LoopRun = std::function<std::vector<double>(const VectorSteps&, std::mt19937_64&, std::uint32_t)>;

// One 64-bit number decides each value: the low four bits choose the kind, and the bits from the
// eighth up choose within it. About one value in sixteen is special, half are multiples of 1/2048
// from -1.0 to just below 1.0, and the rest come from the pool. An odd pick whose upper part is
// 3072 modulo 4096 gives (3072 - 2048) / 2048 = 0.5.
std::vector<double> draw(std::mt19937_64& random, std::size_t n) {
  // Values that show a changed order of sums: 1.0 + 1e-16 - 1.0 is 0.0 from left to right, but
  // 1e-16 if the ones cancel first. 1e308 can overflow, 1e-310 is subnormal, and both zeros are
  // here for their signs.
  const double pool[] = {1.0, 1e-16, -1.0, 3.0, 0.1, -0.0, 0.0, 1e308, -1e308, 0.7, 1e-310, -2.5};
  const double special[] = {INFINITY, -INFINITY, NAN};
  std::vector<double> v(n);
  for (double& x : v) {
    const auto pick = random();
    x = pick % 16 == 0 ? special[(pick >> 8) % 3]
        : pick % 2     ? std::ldexp(static_cast<double>((pick >> 8) % 4096) - 2048.0, -11)
                       : pool[(pick >> 8) % 12];
  }
  return v;
}

// The pointers lead into the vectors' own storage, so the vectors must outlive them and must not
// be resized while they are in use.
std::vector<double*> pointers(std::vector<std::vector<double>>& vectors) {
  std::vector<double*> p;
  for (auto& v : vectors) p.push_back(v.data());
  return p;
}

// Lays the vectors end to end, so that one comparison covers every output of a block.
std::vector<double> joined(const std::vector<std::vector<double>>& vectors) {
  std::vector<double> all;
  for (const auto& v : vectors) all.insert(all.end(), v.begin(), v.end());
  return all;
}

std::vector<std::vector<double>> drawMany(std::mt19937_64& random, std::size_t count, std::size_t n) {
  std::vector<std::vector<double>> v;
  for (std::size_t r = 0; r < count; ++r) v.push_back(draw(random, n));
  return v;
}

// Each run draws its own inputs, so two builds see the same ones only if they make the same draws
// from equally seeded generators. A new entry must not let a draw depend on what the loop under
// test returned or wrote.
const std::pair<const char*, LoopRun> kLoops[] = {
    {"addProducts",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       // K is at least 1 because the table of loops is indexed by K - 1. A depth of 0 is drawn
       // too, and leaves only the start value in each sum.
       const std::uint32_t K = 1 + random() % kMaxBlock, depth = random() % 7;
       auto y = drawMany(random, K, n), a = drawMany(random, depth, n), b = drawMany(random, K, depth);
       auto out = pointers(y), rows = pointers(a), scales = pointers(b);
       // With a start the output is its own start vector, so the loop works in place; with null
       // the sums start from +0.0 and the drawn contents of y must not count.
       const bool withStart = random() % 2;
       s.addProducts[K - 1](out.data(), withStart ? out.data() : nullptr,
                            rows.data(),
                            scales.data(), depth, n);
       return joined(y);
     }},
    {"addProductsMeasuring",  // the measure is a sum in an order of each build's own
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       // One or two outputs only, unlike the other products, which go up to kMaxBlock. The
       // returned measure is dropped, since its rounding may differ between builds.
       const std::uint32_t K = 1 + random() % 2, depth = random() % 7;
       auto y = drawMany(random, K, n), a = drawMany(random, depth, n), b = drawMany(random, K, depth);
       auto out = pointers(y), rows = pointers(a), scales = pointers(b);
       s.addProductsMeasuring[K - 1](out.data(), out.data(),
                                     rows.data(),
                                     scales.data(), depth, n);
       return joined(y);
     }},
    {"addProductsMeasuringEach",  // the measures are sums in an order of each build's own
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       const std::uint32_t K = 1 + random() % kMaxBlock, depth = random() % 7;
       auto y = drawMany(random, K, n), a = drawMany(random, depth, n), b = drawMany(random, K, depth);
       auto out = pointers(y), rows = pointers(a), scales = pointers(b);
       // Room for kMaxLanes partial sums for each of the depth rows, and one final measure a row.
       // Neither goes into the result.
       std::vector<double> lanes(sm_kernel::kMaxLanes * depth), measured(depth);
       s.addProductsMeasuringEach[K - 1](out.data(), rows.data(), scales.data(), depth, n,
                                         lanes.data(), measured.data());
       return joined(y);
     }},
    {"addPackedProducts",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       const std::uint32_t K = 1 + random() % kMaxBlock, depth = random() % 7;
       // Rounds up to whole panels: n = 2 * kMicroRows + 1 gives 3 panels. The outputs are drawn
       // with rows values rather than n, because the loop fills whole panels.
       const std::uint32_t panels = (n + kMicroRows - 1) / kMicroRows, rows = panels * kMicroRows;
       // Three values more than a panel needs, so a loop that took the panels to be adjacent would
       // read the wrong ones.
       const std::size_t stride = std::size_t{depth} * kMicroRows + 3;
       const std::vector<double> packed = draw(random, panels * stride);
       auto y = drawMany(random, K, rows), b = drawMany(random, K, depth);
       auto out = pointers(y), scales = pointers(b);
       s.addPackedProducts[K - 1](out.data(), out.data(), packed.data(), stride,
                                  scales.data(), depth, panels);
       return joined(y);
     }},
    {"packColumn",  // the measure, again, is each build's own sum
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       const std::vector<double> column = draw(random, n);
       const std::size_t stride = kMicroRows + 5, panels = (n + kMicroRows - 1) / kMicroRows;
       // The target starts with drawn values and is returned whole, so the five values between
       // panels are compared as well as the packed ones.
       std::vector<double> to = draw(random, panels * stride);
       s.packColumn(column.data(), n, to.data(), stride, column.data());
       return to;
     }},
    {"multiplyColumns",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       // From 0 to 19 columns: none, part of a pass of eight, and up to two passes with some left
       // over.
       const std::uint32_t count = random() % 20;
       const std::size_t ld = n + random() % 3;
       const std::vector<double> columns = draw(random, ld * count + n), x = draw(random, count);
       std::vector<double> y = draw(random, n);
       s.multiplyColumns(columns.data(), ld, count, x.data(), y.data(), n);
       return y;
     }},
    {"applyColumnFactor",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       // The factor's column is drawn as random() % n, which has no meaning for n = 0.
       if (n == 0) return std::vector<double>{};
       const std::uint32_t count = 1 + random() % 3, c = random() % n;
       const std::size_t ld = n + random() % 3;
       const std::vector<double> f = draw(random, n);
       std::vector<double> columns = draw(random, ld * count);
       s.applyColumnFactor(columns.data(), ld, count, f.data(), c, n);
       // The whole buffer is returned, so a stray write between the columns, where ld exceeds n,
       // also shows as a difference.
       return columns;
     }},
    {"applyTwoColumnFactors",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       if (n == 0) return std::vector<double>{};
       const std::uint32_t count = 1 + random() % 3;
       const std::size_t ld = n + random() % 3;
       const std::vector<double> f = draw(random, n), h = draw(random, n);
       // The two columns are drawn separately and may coincide, as they must at n = 1. The second
       // factor then reads the very component that the first has just replaced.
       const sm_kernel::Factor pair[2] = {{f.data(), static_cast<std::uint32_t>(random() % n), 1.0, 0.0},
                                          {h.data(), static_cast<std::uint32_t>(random() % n), 1.0, 0.0}};
       std::vector<double> columns = draw(random, ld * count);
       s.applyTwoColumnFactors(columns.data(), ld, count, pair, n);
       return columns;
     }},
    {"applyFactorsToColumns",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       if (n == 0) return std::vector<double>{};
       // Up to six columns, enough for a block of four and the rest after it; m may be 0, when
       // there is no factor to apply.
       const std::uint32_t count = 1 + random() % 6, m = random() % 5;
       const std::size_t ld = n + random() % 3;
       const auto f = drawMany(random, m, n);
       // Each Factor points into a vector of f, which therefore has to live until the loop has
       // run.
       std::vector<sm_kernel::Factor> factors;
       for (const auto& values : f)
         factors.push_back({values.data(), static_cast<std::uint32_t>(random() % n), 1.0, 0.0});
       std::vector<double> columns = draw(random, ld * count);
       s.applyFactorsToColumns(columns.data(), ld, count, factors.data(), m, n);
       return columns;
     }},
    {"subtractMultiples",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       const std::uint32_t count = 1 + random() % kMaxBlock;
       const std::vector<double> x = draw(random, n), alpha = draw(random, count);
       auto y = drawMany(random, count, n);
       auto out = pointers(y);
       s.subtractMultiples(out.data(), alpha.data(), count, x.data(), n);
       return joined(y);
     }},
    {"carryMultiples",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       if (n == 0) return std::vector<double>{};
       const std::uint32_t count = 1 + random() % kMaxBlock, component = random() % n;
       const std::vector<double> x = draw(random, n);
       auto y = drawMany(random, count, n);
       auto out = pointers(y);
       // The divisor is drawn like any other value, so it may be a zero, an infinity or a NaN.
       s.carryMultiples(out.data(), count, component, draw(random, 1)[0], x.data(), n);
       return joined(y);
     }},
    {"subtractProducts",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       const std::uint32_t K = 1 + random() % kMaxBlock, depth = random() % 7;
       auto y = drawMany(random, K, n), x = drawMany(random, depth, n), alpha = drawMany(random, K, depth);
       auto out = pointers(y), rows = pointers(x), multiples = pointers(alpha);
       s.subtractProducts[K - 1](out.data(), rows.data(),
                                 multiples.data(), depth, n);
       return joined(y);
     }},
    {"allWithin",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       // All but one value are 0.5, within either bound, so the answer rests on the one drawn
       // value and its place. A drawn 3.0 fails the bound 1.0 but passes 1e308; an infinity or a
       // NaN fails both.
       std::vector<double> x(n, 0.5);
       if (n > 0) x[random() % n] = draw(random, 1)[0];
       const double bound = random() % 2 ? 1.0 : 1e308;
       return std::vector<double>{s.allWithin(x.data(), n, bound) ? 1.0 : 0.0};
     }},
    {"magnitudeSum",  // of values whose sum is exact in any order
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       std::vector<double> x(n);
       // Multiples of 1/16 from -3.0 to 3.0: a draw of 50 gives 3.125 - 3.0 = 0.125. At most 39 of
       // them are added, so the sum stays at or below 117 and nothing is rounded.
       for (double& v : x) v = static_cast<double>(random() % 97) / 16.0 - 3.0;
       if (n > 0 && random() % 3 == 0) x[random() % n] = random() % 2 ? -INFINITY : NAN;
       return std::vector<double>{s.magnitudeSum(x.data(), n)};
     }},
    {"divideFactorColumn",  // requires finite values and beta
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       if (n == 0) return std::vector<double>{};
       std::vector<double> v = draw(random, n);
       // Puts 0.25 in place of infinities and NaNs. The quotients may still overflow, as 1e308 /
       // 1e-300 does, or underflow, as 1e-310 / 1e300 does.
       for (double& x : v) x = std::isfinite(x) ? x : 0.25;
       const double betas[] = {3.0, -0.7, 1e-300, 1e300, 0.1};
       const double largest = s.divideFactorColumn(v.data(), n, random() % n, betas[random() % 5]);
       // The largest magnitude can be compared between builds, unlike a rounded sum, because a
       // maximum doesn't depend on the order in which values are taken.
       v.push_back(largest);
       return v;
     }},
    {"divideEach",
     [](const VectorSteps& s, std::mt19937_64& random, std::uint32_t n) {
       std::vector<double> x = draw(random, n);
       s.divideEach(x.data(), n, draw(random, 1)[0]);
       return x;
     }},
};

// The parameter is the build itself; a failure prints its name through the PrintTo of
// VectorBuildNames.hpp.
class VectorBuildAgainstPlain : public ::testing::TestWithParam<VectorBuild> {};

// Lengths up to past four registers of the widest build and twenty draws
// each: every remainder, in every loop.
TEST_P(VectorBuildAgainstPlain, EveryLoopGivesThePlainBuildsBits) {
  const VectorBuild& build = GetParam();
  if (!build.runsHere()) GTEST_SKIP() << "this processor cannot run the " << build.name << " build";
  const VectorSteps& plain = *sm_kernel::vectorBuilds().front().steps;
  for (const auto& [loop, run] : kLoops) {
    // Lengths 0 to 39: four registers of eight doubles and every remainder up to seven.
    for (std::uint32_t n = 0; n <= 4 * 8 + 7; ++n) {
      for (std::uint64_t seed = 0; seed < 20; ++seed) {
        // Two generators with one seed, as the first run uses up its own. The seeds don't collide,
        // since n stays below 1000: seed 3 with n = 17 gives 3017.
        std::mt19937_64 forPlain(seed * 1000 + n), forBuild(seed * 1000 + n);
        const std::vector<double> expected = run(plain, forPlain, n);
        EXPECT_TRUE(sameBits(expected, run(*build.steps, forBuild, n)))
            << loop << ", n = " << n << ", seed " << seed;
      }
    }
  }
}

// With only the plain build registered, subspan(1) is empty, and GoogleTest would otherwise report
// a suite without instances as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorBuildAgainstPlain);  // the plain build alone
// Leaves out the first build, which would only be compared with itself. The build's name becomes
// part of the test's name, so it has to be unique and made of characters that GoogleTest accepts
// there.
INSTANTIATE_TEST_SUITE_P(Builds, VectorBuildAgainstPlain,
                         ::testing::ValuesIn(sm_kernel::vectorBuilds().subspan(1)),
                         [](const auto& info) { return std::string(info.param.name); });

// The one update's two loops on columns large enough that they ask for
// lines ahead, against their definitions written out element by element (the
// plain build runs the same loop structure, so it cannot stand in for them
// here), on every build: orders with every remainder of the widest turns
// (32 rows), a leading dimension past the order.
class OneUpdateLoopsFromMemory : public ::testing::TestWithParam<VectorBuild> {};

// Goes column by column, yet each y[i] still gets its terms in the order of j, starting from +0.0;
// that order fixes the rounding. Column j starts at j * ld.
std::vector<double> productAsDefined(const std::vector<double>& columns, std::size_t ld,
                                     std::uint32_t count, const std::vector<double>& x,
                                     std::uint32_t n) {
  std::vector<double> y(n, 0.0);
  for (std::uint32_t j = 0; j < count; ++j)
    for (std::uint32_t i = 0; i < n; ++i) y[i] = y[i] + columns[j * ld + i] * x[j];
  return y;
}

void factorAsDefined(std::vector<double>& columns, std::size_t ld, std::uint32_t count,
                     const std::vector<double>& f, std::uint32_t c, std::uint32_t n) {
  for (std::uint32_t j = 0; j < count; ++j) {
    double* const x = columns.data() + j * ld;
    // Read before the loop, which overwrites x[c] on its way and would otherwise change the
    // multiple for the rows after c.
    const double s = x[c];
    // Adding 0.0 first turns a -0.0 into +0.0. Without it, a -0.0 plus a product of -0.0 would
    // stay -0.0 and differ in its sign bit.
    for (std::uint32_t i = 0; i < n; ++i) x[i] = (0.0 + x[i]) + f[i] * s;
    // Row c takes the product alone, without its old value: with x[c] = 2 and f[c] = 0.5 the loop
    // leaves 3, and this line makes it 1.
    x[c] = 0.0 + f[c] * s;
  }
}

TEST_P(OneUpdateLoopsFromMemory, GiveTheDefinedBits) {
  const VectorBuild& build = GetParam();
  if (!build.runsHere()) GTEST_SKIP() << "this processor cannot run the " << build.name << " build";
  // 2069 is 64 turns of 32 rows with 16 + 4 + 1 left over; 1537 is 48 turns and a single row.
  for (const std::uint32_t n : {2048u + 16 + 4 + 1, 1537u}) {
    const std::size_t ld = n + 3;
    // The division rounds down, so the added 1 is what takes the columns' total size past
    // kLookAheadFromBytes.
    const auto count =
        static_cast<std::uint32_t>(sm_kernel::kLookAheadFromBytes / (n * sizeof(double)) + 1);
    std::mt19937_64 random(n);
    std::vector<double> columns = draw(random, ld * count);
    const std::vector<double> x = draw(random, count), f = draw(random, n);
    std::vector<double> y(n);
    build.steps->multiplyColumns(columns.data(), ld, count, x.data(), y.data(), n);
    EXPECT_TRUE(sameBits(productAsDefined(columns, ld, count, x, n), y)) << "multiplyColumns, n = " << n;
    // Copied before applyColumnFactor changes the columns in place. The copy holds the three
    // values after each column too, so these must come through unchanged.
    std::vector<double> expected = columns;
    // The factor's column is row 689 of 2069, inside a turn of 32, and row 512 of 1537, at the
    // start of one.
    factorAsDefined(expected, ld, count, f, n / 3, n);
    build.steps->applyColumnFactor(columns.data(), ld, count, f.data(), n / 3, n);
    EXPECT_TRUE(sameBits(expected, columns)) << "applyColumnFactor, n = " << n;
  }
}

// The plain build is included here, because the reference is the definition and not that build.
// Builds the processor lacks are registered as well, and skip themselves when run.
INSTANTIATE_TEST_SUITE_P(Builds, OneUpdateLoopsFromMemory, ::testing::ValuesIn(sm_kernel::vectorBuilds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
