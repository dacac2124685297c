// Delayed updates (SM_Delayed): the applied inverse bit for bit that of one
// SM_update call on the accepted moves, columns moved more than once
// included; the proposals' ratios against determinants computed densely in
// long double; a proposal under the threshold and a break-down at
// application, each leaving everything as it was; and the checks of the
// arguments.
#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "KernelTestSupport.hpp"

namespace {

using kernel_test::sameBits;

constexpr std::uint64_t kSeed = 20261226;

// An SM_Delayed in storage the test owns, started on `inverse`.
struct DelayedObject {
  std::vector<unsigned char> storage;
  SM_Delayed* delayed = nullptr;

  DelayedObject(const std::vector<double>& inverse, std::uint32_t n, std::uint32_t delay,
                double threshold)
      : storage(SM_delayedSize(n, delay) + 3) {
    SM_Failure failure;
    // Three bytes past the vector's start: the entries align it themselves.
    EXPECT_EQ(SM_delayedStart(storage.data() + 3, storage.size() - 3, inverse.data(), n, n, delay,
                              threshold, &delayed, &failure),
              SM_SUCCESS);
  }

  std::vector<double> inverse(std::uint32_t n) {
    const double* held = nullptr;
    SM_Failure failure;
    EXPECT_EQ(SM_delayedInverse(delayed, &held, &failure), SM_SUCCESS);
    return std::vector<double>(held, held + std::size_t{n} * n);
  }
};

// A well-conditioned matrix: the identity plus small random values.
std::vector<double> nearIdentity(std::uint32_t n, std::mt19937_64& random, double spread) {
  std::vector<double> values = kernel_test::identity(n);
  for (double& value : values) value += std::uniform_real_distribution<>(-spread, spread)(random) / n;
  return values;
}

// det(A) as sign and log |det| by LU with partial pivoting in long double.
struct Determinant {
  long double logMagnitude = 0.0L;
  int sign = 1;
};

Determinant determinantOf(std::vector<long double> a, std::size_t n) {
  Determinant det;
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < n; ++row)
      if (std::fabs(a[row + col * n]) > std::fabs(a[pivot + col * n])) pivot = row;
    if (pivot != col) {
      for (std::size_t j = 0; j < n; ++j) std::swap(a[col + j * n], a[pivot + j * n]);
      det.sign = -det.sign;
    }
    const long double diagonal = a[col + col * n];
    det.logMagnitude += std::log(std::fabs(diagonal));
    if (diagonal < 0) det.sign = -det.sign;
    for (std::size_t row = col + 1; row < n; ++row) {
      const long double factor = a[row + col * n] / diagonal;
      for (std::size_t j = col + 1; j < n; ++j) a[row + j * n] -= factor * a[col + j * n];
    }
  }
  return det;
}

// The inverse of A by Gauss-Jordan in long double, rounded to doubles.
std::vector<double> inverseOf(const std::vector<long double>& A, std::size_t n) {
  std::vector<long double> a = A, inv(n * n, 0.0L);
  for (std::size_t i = 0; i < n; ++i) inv[i + i * n] = 1.0L;
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < n; ++row)
      if (std::fabs(a[row + col * n]) > std::fabs(a[pivot + col * n])) pivot = row;
    for (std::size_t j = 0; j < n; ++j) {
      std::swap(a[col + j * n], a[pivot + j * n]);
      std::swap(inv[col + j * n], inv[pivot + j * n]);
    }
    const long double diagonal = a[col + col * n];
    for (std::size_t j = 0; j < n; ++j) {
      a[col + j * n] /= diagonal;
      inv[col + j * n] /= diagonal;
    }
    for (std::size_t row = 0; row < n; ++row) {
      if (row == col) continue;
      const long double factor = a[row + col * n];
      for (std::size_t j = 0; j < n; ++j) {
        a[row + j * n] -= factor * a[col + j * n];
        inv[row + j * n] -= factor * inv[col + j * n];
      }
    }
  }
  return std::vector<double>(inv.begin(), inv.end());
}

// A walker's moves on one object, with the test's own record beside it: the
// inverse that SM_update gives for the moves accepted so far, applied
// whenever the object applies them. Columns come from a few only, so that
// a column is often moved again while its move is pending.
struct WalkCase {
  std::uint32_t n, delay, moves, columnsUsed;
};

TEST(DelayedUpdates, AppliesAcceptedMovesAsOneUpdateBitForBit) {
  const WalkCase cases[] = {{1, 1, 10, 1}, {5, 3, 60, 3}, {40, 8, 80, 40},
                            {40, 8, 80, 4}, {100, 16, 70, 12}, {130, 5, 30, 130}};
  std::mt19937_64 random(kSeed);
  for (const WalkCase& w : cases) {
    const std::uint32_t n = w.n;
    std::vector<double> expected = nearIdentity(n, random, 0.5);
    DelayedObject object(expected, n, w.delay, 1e-6);
    std::vector<double> pendingUpdates;
    std::vector<std::uint32_t> pendingColumns;
    int applications = 0;
    for (std::uint32_t move = 0; move < w.moves; ++move) {
      std::vector<double> u(n);
      for (double& value : u) value = std::uniform_real_distribution<>(-0.3, 0.3)(random);
      const std::uint32_t column = 1 + static_cast<std::uint32_t>(random() % w.columnsUsed);
      SM_DeterminantRatio ratio;
      SM_Failure failure;
      ASSERT_EQ(SM_delayedPropose(object.delayed, column, u.data(), &ratio, &failure), SM_SUCCESS);
      if (pendingColumns.empty()) {
        // With nothing pending, the ratio is the one SM_update would give.
        SM_DeterminantRatio alone;
        ASSERT_EQ(SM_updateRatio(expected.data(), n, n, 1, u.data(), n, &column, 1e-6, &alone,
                                 nullptr),
                  SM_SUCCESS);
        EXPECT_TRUE(sameBits({alone.value, alone.significand}, {ratio.value, ratio.significand}))
            << "n = " << n << ", move " << move;
      }
      if (random() % 2) continue;  // rejected: the next proposal replaces it
      pendingUpdates.insert(pendingUpdates.end(), u.begin(), u.end());
      pendingColumns.push_back(column);
      SM_DeterminantRatio applied{};
      ASSERT_EQ(SM_delayedAccept(object.delayed, &applied, &failure), SM_SUCCESS);
      if (pendingColumns.size() == w.delay) {
        SM_DeterminantRatio want;
        ASSERT_EQ(SM_update(expected.data(), n, n, w.delay, pendingUpdates.data(), n,
                            pendingColumns.data(), 1e-6, &want, nullptr),
                  SM_SUCCESS);
        EXPECT_TRUE(sameBits({want.value, want.significand}, {applied.value, applied.significand}));
        pendingUpdates.clear();
        pendingColumns.clear();
        ++applications;
        EXPECT_EQ(SM_delayedPending(object.delayed), 0u);
      }
      EXPECT_EQ(SM_delayedPending(object.delayed), pendingColumns.size());
    }
    ASSERT_EQ(SM_update(expected.data(), n, n, static_cast<std::uint32_t>(pendingColumns.size()),
                        pendingUpdates.data(), n, pendingColumns.data(), 1e-6, nullptr, nullptr),
              SM_SUCCESS);
    EXPECT_TRUE(sameBits(expected, object.inverse(n))) << "n = " << n << ", delay " << w.delay;
    EXPECT_GT(applications, 0) << "n = " << n;
  }
}

// Every proposal's ratio against det(A + u e_c^T) / det(A), both densely in
// long double on the matrix itself, over a walk that accepts about half the
// moves and moves some columns again while they are pending; the product of
// the accepted ratios against the ratio of their application.
TEST(DelayedUpdates, ProposalRatiosMatchDenseDeterminants) {
  struct Walk {
    std::uint32_t n, delay, columnsUsed;
  };
  std::mt19937_64 random(kSeed + 1);
  for (const Walk w : {Walk{24, 8, 24}, Walk{40, 32, 6}}) {
    const std::uint32_t n = w.n;
    const std::vector<double> S = nearIdentity(n, random, 1.0);
    std::vector<long double> matrix(S.begin(), S.end());
    DelayedObject object(inverseOf(matrix, n), n, w.delay, 0.0);
    long double acceptedLog = 0.0L;
    std::vector<double> errors;
    for (int move = 0; move < 3 * static_cast<int>(w.delay); ++move) {
      std::vector<double> u(n);
      for (double& value : u) value = std::uniform_real_distribution<>(-0.5, 0.5)(random);
      const std::uint32_t column = 1 + static_cast<std::uint32_t>(random() % w.columnsUsed);
      std::vector<long double> moved = matrix;
      for (std::uint32_t i = 0; i < n; ++i) moved[i + (column - 1) * n] += u[i];
      const Determinant before = determinantOf(matrix, n), after = determinantOf(moved, n);
      const long double exact =
          before.sign * after.sign * std::exp(after.logMagnitude - before.logMagnitude);
      SM_DeterminantRatio ratio;
      ASSERT_EQ(SM_delayedPropose(object.delayed, column, u.data(), &ratio, nullptr), SM_SUCCESS);
      // The error of 1 + e_c^T A^-1 u is one of a sum of terms of size
      // about 1: absolute, not relative to a ratio that may be small.
      const double error = static_cast<double>(std::fabs(ratio.value - exact));
      errors.push_back(error);
      EXPECT_LT(error, 1e-12) << "n = " << n << ", move " << move << ": " << ratio.value
                              << " against " << static_cast<double>(exact);
      // Half the moves, none that brings the matrix close to singular, as
      // a walker keeps away from the nodes of its wave function.
      if (random() % 2 == 0 || std::fabs(ratio.value) < 0.5) continue;
      const bool applies = SM_delayedPending(object.delayed) + 1 == w.delay;
      SM_DeterminantRatio applied{};
      ASSERT_EQ(SM_delayedAccept(object.delayed, &applied, nullptr), SM_SUCCESS);
      matrix.swap(moved);
      acceptedLog += std::log(std::fabs(static_cast<long double>(ratio.value)));
      if (applies) {
        EXPECT_NEAR(applied.log_magnitude, static_cast<double>(acceptedLog), 1e-11);
        acceptedLog = 0.0L;
      }
    }
    // Most of them are a few roundings.
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 1e-14) << "n = " << n;
  }
}

// Two moves whose ratios pass the threshold one after the other, but whose
// application pivots on the larger denominator first and leaves the other
// one under it: B = I, move 1 on column 1 with denominator 0.3, move 2 on
// column 2 with denominator 3; det = 0.3, so the second pivot is 0.1.
TEST(DelayedUpdates, BreakDownAtApplicationKeepsInverseAndMoves) {
  const std::vector<double> identity = kernel_test::identity(2);
  DelayedObject object(identity, 2, 2, 0.2);
  const double u1[2] = {-0.7, 1.0}, u2[2] = {0.6, 2.0};
  SM_DeterminantRatio ratio;
  SM_Failure failure;
  ASSERT_EQ(SM_delayedPropose(object.delayed, 1, u1, &ratio, &failure), SM_SUCCESS);
  EXPECT_DOUBLE_EQ(ratio.value, 0.3);
  ASSERT_EQ(SM_delayedAccept(object.delayed, nullptr, &failure), SM_SUCCESS);
  ASSERT_EQ(SM_delayedPropose(object.delayed, 2, u2, &ratio, &failure), SM_SUCCESS);
  EXPECT_NEAR(ratio.value, 1.0, 1e-15);
  SM_DeterminantRatio untouched{7.0, 7.0, 7.0, 7};
  EXPECT_EQ(SM_delayedAccept(object.delayed, &untouched, &failure), SM_BREAKDOWN);
  EXPECT_EQ(failure.update, 1u);  // the first move accepted
  EXPECT_NEAR(failure.denominator, 0.1, 1e-15);
  EXPECT_EQ(untouched.value, 7.0);
  EXPECT_EQ(SM_delayedPending(object.delayed), 2u);
  // Full and broken down: no further proposal, the same break-down again,
  // and the inverse without the moves.
  EXPECT_EQ(SM_delayedPropose(object.delayed, 1, u1, &ratio, &failure), SM_INVALID_ARGUMENT);
  EXPECT_EQ(failure.argument, SM_ARGUMENT_DELAYED);
  const double* held = nullptr;
  EXPECT_EQ(SM_delayedInverse(object.delayed, &held, &failure), SM_BREAKDOWN);
  EXPECT_EQ(failure.update, 1u);
  EXPECT_TRUE(sameBits(identity, std::vector<double>(held, held + 4)));
  SM_delayedDiscard(object.delayed);
  EXPECT_EQ(SM_delayedPending(object.delayed), 0u);
  EXPECT_EQ(SM_delayedPropose(object.delayed, 2, u2, &ratio, &failure), SM_SUCCESS);
  EXPECT_DOUBLE_EQ(ratio.value, 3.0);
}

// A proposal under the threshold is a break-down that changes nothing: the
// pending moves and the inverse stay, and there is no proposal to accept.
TEST(DelayedUpdates, ProposalUnderTheThresholdChangesNothing) {
  std::mt19937_64 random(kSeed + 2);
  const std::uint32_t n = 6;
  const std::vector<double> start = nearIdentity(n, random, 0.5);
  DelayedObject object(start, n, 4, 1e-3);
  std::vector<double> u(n, 0.1);
  ASSERT_EQ(SM_delayedPropose(object.delayed, 2, u.data(), nullptr, nullptr), SM_SUCCESS);
  ASSERT_EQ(SM_delayedAccept(object.delayed, nullptr, nullptr), SM_SUCCESS);
  // Column 2 of the current matrix is S e_2 + u; taking all of it away but
  // a sliver leaves a ratio of about 1e-5, under the threshold.
  std::vector<double> away(n);
  for (std::uint32_t i = 0; i < n; ++i) away[i] = 0.0;
  std::vector<long double> S(n * n);
  const std::vector<double> Sd = inverseOf(std::vector<long double>(start.begin(), start.end()), n);
  for (std::uint32_t i = 0; i < n; ++i) away[i] = -(1.0 - 1e-5) * (Sd[i + n] + u[i]);
  SM_DeterminantRatio ratio{7.0, 7.0, 7.0, 7};
  SM_Failure failure;
  EXPECT_EQ(SM_delayedPropose(object.delayed, 2, away.data(), &ratio, &failure), SM_BREAKDOWN);
  EXPECT_EQ(failure.update, 2u);  // it would have been the second pending move
  EXPECT_NEAR(failure.denominator, 1e-5, 1e-9);
  EXPECT_EQ(ratio.value, 7.0);
  EXPECT_EQ(SM_delayedAccept(object.delayed, nullptr, &failure), SM_INVALID_ARGUMENT);
  EXPECT_EQ(failure.argument, SM_ARGUMENT_DELAYED);
  EXPECT_EQ(SM_delayedPending(object.delayed), 1u);
  std::vector<double> expected = start;
  const std::uint32_t column = 2;
  ASSERT_EQ(SM_update(expected.data(), n, n, 1, u.data(), n, &column, 1e-3, nullptr, nullptr),
            SM_SUCCESS);
  EXPECT_TRUE(sameBits(expected, object.inverse(n)));
}

TEST(DelayedUpdates, RefusesBadArguments) {
  const std::vector<double> inverse = kernel_test::identity(3);
  const std::size_t bytes = SM_delayedSize(3, 2);
  ASSERT_GT(bytes, 0u);
  EXPECT_EQ(SM_delayedSize(3, 0), 0u);
  EXPECT_EQ(SM_delayedSize(70000, 1), 0u);
  EXPECT_EQ(SM_delayedSize(1u << 16, 1u << 16), 0u);
  std::vector<unsigned char> storage(bytes);
  SM_Delayed* delayed = nullptr;
  struct Start {
    const char* name;
    void* storage;
    std::size_t bytes;
    const double* inverse;
    std::uint32_t ld, dim, delay;
    double threshold;
    SM_Delayed** out;
    std::int32_t argument;
  };
  const Start starts[] = {
      {"null storage", nullptr, bytes, inverse.data(), 3, 3, 2, 0.0, &delayed, SM_ARGUMENT_STORAGE},
      {"null inverse", storage.data(), bytes, nullptr, 3, 3, 2, 0.0, &delayed, SM_ARGUMENT_SLATER_INV},
      {"short leading dimension", storage.data(), bytes, inverse.data(), 2, 3, 2, 0.0, &delayed,
       SM_ARGUMENT_SLATER_INV_LD},
      {"no delay", storage.data(), bytes, inverse.data(), 3, 3, 0, 0.0, &delayed, SM_ARGUMENT_DELAY},
      {"negative threshold", storage.data(), bytes, inverse.data(), 3, 3, 2, -1.0, &delayed,
       SM_ARGUMENT_THRESHOLD},
      {"short storage", storage.data(), bytes - 1, inverse.data(), 3, 3, 2, 0.0, &delayed,
       SM_ARGUMENT_STORAGE_BYTES},
      {"no place for the object", storage.data(), bytes, inverse.data(), 3, 3, 2, 0.0, nullptr,
       SM_ARGUMENT_DELAYED},
  };
  for (const Start& s : starts) {
    SM_Failure failure{};
    EXPECT_EQ(SM_delayedStart(s.storage, s.bytes, s.inverse, s.ld, s.dim, s.delay, s.threshold,
                              s.out, &failure),
              SM_INVALID_ARGUMENT)
        << s.name;
    EXPECT_EQ(failure.argument, s.argument) << s.name;
    EXPECT_EQ(delayed, nullptr) << s.name;
  }
  ASSERT_EQ(SM_delayedStart(storage.data(), bytes, inverse.data(), 3, 3, 2, 0.0, &delayed, nullptr),
            SM_SUCCESS);
  const double u[3] = {0.5, 0.0, 0.0};
  SM_Failure failure{};
  EXPECT_EQ(SM_delayedAccept(delayed, nullptr, &failure), SM_INVALID_ARGUMENT);
  EXPECT_EQ(failure.argument, SM_ARGUMENT_DELAYED);
  for (const std::uint32_t column : {0u, 4u}) {
    EXPECT_EQ(SM_delayedPropose(delayed, column, u, nullptr, &failure), SM_INVALID_ARGUMENT);
    EXPECT_EQ(failure.argument, SM_ARGUMENT_COLUMN);
  }
  EXPECT_EQ(SM_delayedPropose(delayed, 1, nullptr, nullptr, &failure), SM_INVALID_ARGUMENT);
  EXPECT_EQ(failure.argument, SM_ARGUMENT_UPDATE);
  EXPECT_EQ(SM_delayedPropose(nullptr, 1, u, nullptr, &failure), SM_INVALID_ARGUMENT);
  EXPECT_EQ(failure.argument, SM_ARGUMENT_DELAYED);
  EXPECT_EQ(SM_delayedInverse(delayed, nullptr, &failure), SM_INVALID_ARGUMENT);
  EXPECT_EQ(SM_delayedPending(nullptr), 0u);
  SM_DeterminantRatio ratio{};
  EXPECT_EQ(SM_delayedApply(delayed, &ratio, &failure), SM_SUCCESS);  // nothing pending
  EXPECT_EQ(ratio.value, 1.0);
}

}  // namespace
