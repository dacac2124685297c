// The checked entry against MaponiA3 and the dense transcription on the
// seeded random cases, with dense and with padded columns: the same bits
// wherever MaponiA3 succeeds, a break-down exactly where MaponiA3 would end
// the run or leave a zero last denominator, and the determinant ratio as the
// plain product of the transcription's denominators. The workspace entry
// gives the checked entry's results on every case, at every alignment of its
// workspace, and refuses a null or too small one.
#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "CheckedEntrySupport.hpp"
#include "DenseReference.hpp"
#include "KernelTestSupport.hpp"
#include "RandomCases.hpp"
#include "WideCases.hpp"
#include "WorkspaceEntrySupport.hpp"

namespace {

using kernel_test::KernelCase;
using kernel_test::sameBits;

constexpr std::uint64_t kSeed = 20240611;

struct Padding {
  const char* name;
  std::uint32_t inverse, updates;
};

// The plain left-to-right product of the denominators, and whether every
// partial product stayed a normal double, where the entry's ratio must be
// that product bit for bit.
struct PlainProduct {
  double value = 1.0;
  bool normalThroughout = true;
};

PlainProduct plainProduct(const std::vector<double>& denominators) {
  PlainProduct p;
  for (double d : denominators) {
    p.value = p.value * d;
    p.normalThroughout = p.normalThroughout && std::isnormal(p.value);
  }
  return p;
}

::testing::AssertionResult sameRatio(const SM_DeterminantRatio& a, const SM_DeterminantRatio& b) {
  if (a.exponent != b.exponent)
    return ::testing::AssertionFailure() << "ratio exponents " << a.exponent << " and " << b.exponent;
  return sameBits({a.value, a.log_magnitude, a.significand}, {b.value, b.log_magnitude, b.significand})
         << " (determinant ratio)";
}

// The workspace entry, its workspace `offset` bytes past a line boundary,
// gives SM_update's run bit for bit; without a workspace, or with one byte
// too few, it names that argument and touches nothing.
::testing::AssertionResult workspaceEntryAgrees(const KernelCase& c, const Padding& pad,
                                                const kernel_test::CheckedRun& expected,
                                                std::size_t offset) {
  using kernel_test::WorkspaceEntry;
  const kernel_test::CheckedRun run =
      kernel_test::runCheckedWith(WorkspaceEntry{offset}, c, 0.0, pad.inverse, pad.updates);
  if (run.status != expected.status || run.failure.argument != expected.failure.argument ||
      run.failure.update != expected.failure.update)
    return ::testing::AssertionFailure() << "workspace entry: status " << run.status << ", argument "
                                         << run.failure.argument << ", update " << run.failure.update;
  if (!run.paddingKept) return ::testing::AssertionFailure() << "workspace entry: padding written";
  if (auto same = sameBits({expected.failure.denominator}, {run.failure.denominator}); !same)
    return same << " (workspace entry's denominator)";
  if (auto same = sameRatio(expected.ratio, run.ratio); !same) return same << " (workspace entry)";
  if (auto same = sameBits(expected.inverse, run.inverse); !same) return same << " (workspace entry)";
  for (const WorkspaceEntry refused : {WorkspaceEntry{offset, 0, true}, WorkspaceEntry{offset, 1}}) {
    const kernel_test::CheckedRun none =
        kernel_test::runCheckedWith(refused, c, 0.0, pad.inverse, pad.updates);
    const std::int32_t argument = refused.null ? SM_ARGUMENT_WORKSPACE : SM_ARGUMENT_WORKSPACE_BYTES;
    if (none.status != SM_INVALID_ARGUMENT || none.failure.argument != argument)
      return ::testing::AssertionFailure() << (refused.null ? "null" : "short") << " workspace: status "
                                           << none.status << ", argument " << none.failure.argument;
    if (!none.paddingKept || !std::isnan(none.ratio.value))
      return ::testing::AssertionFailure() << "refused workspace: padding or ratio written";
    if (auto same = sameBits(c.Slater_inv, none.inverse); !same) return same << " (refused workspace)";
  }
  return ::testing::AssertionSuccess();
}

// Checks one case, through SM_update and the workspace entry; returns
// whether it broke down. MaponiA3 runs only where the transcription says it
// returns.
::testing::AssertionResult agreesWithMaponiA3(const KernelCase& c, const Padding& pad,
                                               std::size_t offset, bool& brokeDown) {
  dense_reference::Trace trace;
  std::vector<double> unused = c.Slater_inv;
  const bool returns = dense_reference::tryDenseMaponiA3(unused.data(), c.n, c.m, c.Updates.data(),
                                                         c.Updates_index.data(), &trace);
  brokeDown = !returns || (c.m > 0 && trace.denominators.back() == 0.0);
  const kernel_test::CheckedRun run = kernel_test::runChecked(c, 0.0, pad.inverse, pad.updates);
  if (!run.paddingKept) return ::testing::AssertionFailure() << "padding written";
  if (auto agrees = workspaceEntryAgrees(c, pad, run, offset); !agrees) return agrees;
  if (brokeDown) {
    if (run.status != SM_BREAKDOWN) return ::testing::AssertionFailure() << "status " << run.status;
    if (run.failure.update != trace.order.back() || run.failure.denominator != 0.0)
      return ::testing::AssertionFailure() << "break-down reported at update "
                                           << run.failure.update << ", denominator "
                                           << run.failure.denominator;
    return sameBits(c.Slater_inv, run.inverse);
  }
  if (run.status != SM_SUCCESS) return ::testing::AssertionFailure() << "status " << run.status;
  const auto same = sameBits(kernel_test::runKernel(c), run.inverse);
  if (!same) return same;
  const PlainProduct plain = plainProduct(trace.denominators);
  if (plain.normalThroughout)
    return sameBits({plain.value}, {run.ratio.value}) << " (determinant ratio)";
  return ::testing::AssertionSuccess();
}

void PrintTo(const Padding& p, std::ostream* os) { *os << p.name; }

class CheckedEntryDifferential : public ::testing::TestWithParam<Padding> {};

TEST_P(CheckedEntryDifferential, AgreesWithMaponiA3OnRandomCases) {
  constexpr int kCases = 4000;
  kernel_test::CaseGenerator generator(kSeed);
  int breakdowns = 0, mismatches = 0;
  const std::string out = kernel_test::stdoutDuring([&] {
    for (int number = 0; number < kCases && mismatches < 5; ++number) {
      const KernelCase c = generator.next();
      bool brokeDown = false;
      const auto agrees = agreesWithMaponiA3(c, GetParam(), number % 64, brokeDown);
      if (!agrees) {
        ++mismatches;
        ADD_FAILURE() << "case " << number << ", n = " << c.n << ", m = " << c.m << ": "
                      << agrees.message();
      }
      breakdowns += brokeDown;
    }
  });
  EXPECT_EQ(out, "");
  EXPECT_GT(breakdowns, 200);  // mid-way and last ones both, as the generator makes them
}

// The larger cases take every route of the product and stage 1's packed
// panels (more updates than one block), where the leading dimensions matter.
TEST_P(CheckedEntryDifferential, AgreesWithMaponiA3OnEveryRouteOfTheProduct) {
  using Make = KernelCase (kernel_test::WideCaseGenerator::*)();
  const Make kinds[] = {&kernel_test::WideCaseGenerator::cleanCase,
                        &kernel_test::WideCaseGenerator::nonFiniteInverseCase,
                        &kernel_test::WideCaseGenerator::overflowCase,
                        &kernel_test::WideCaseGenerator::lastDenominatorCase,
                        &kernel_test::WideCaseGenerator::infiniteFactorCase,
                        &kernel_test::WideCaseGenerator::infiniteUpdateCase,
                        &kernel_test::WideCaseGenerator::signedZeroCase};
  kernel_test::WideCaseGenerator generator(kSeed);
  int mismatches = 0;
  for (int number = 0; number < 20 && mismatches < 5; ++number)
    for (Make make : kinds) {
      const KernelCase c = (generator.*make)();
      bool brokeDown = false;
      const auto agrees = agreesWithMaponiA3(c, GetParam(), number * 8 % 64, brokeDown);
      if (!agrees) {
        ++mismatches;
        ADD_FAILURE() << "n = " << c.n << ", m = " << c.m << ": " << agrees.message();
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CheckedEntryDifferential,
                         ::testing::Values(Padding{"Dense", 0, 0}, Padding{"Padded", 3, 1},
                                           Padding{"PaddedToLines", 7, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
