// What the tests of the checked entry share: a kernel case laid out with
// padded columns, the call of SM_update on it, and the checks that the
// padding and, on failure, the inverse come back as they were.
#pragma once

#include <gtest/gtest.h>
#include <sherman_morrison.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "KernelTestSupport.hpp"

namespace kernel_test {

// A value no result can hold: a NaN with a payload of its own, in every
// padding slot, so that a write there shows.
inline double paddingMarker() { return std::bit_cast<double>(std::uint64_t{0x7ff4'dead'beef'0001}); }

// rows x columns values, column-major with columns `ld` apart.
inline std::vector<double> padColumns(const std::vector<double>& dense, std::uint32_t rows,
                                      std::uint32_t columns, std::uint32_t ld) {
  std::vector<double> padded(std::size_t{ld} * columns, paddingMarker());
  for (std::uint32_t c = 0; c < columns; ++c)
    for (std::uint32_t r = 0; r < rows; ++r) padded[r + std::size_t{c} * ld] = dense[r + std::size_t{c} * rows];
  return padded;
}

inline std::vector<double> unpadColumns(const std::vector<double>& padded, std::uint32_t rows,
                                        std::uint32_t columns, std::uint32_t ld) {
  std::vector<double> dense(std::size_t{rows} * columns);
  for (std::uint32_t c = 0; c < columns; ++c)
    for (std::uint32_t r = 0; r < rows; ++r) dense[r + std::size_t{c} * rows] = padded[r + std::size_t{c} * ld];
  return dense;
}

// Every padding slot still holds the marker, bit for bit.
inline ::testing::AssertionResult paddingIntact(const std::vector<double>& padded,
                                                std::uint32_t rows, std::uint32_t ld) {
  const std::uint64_t marker = std::bit_cast<std::uint64_t>(paddingMarker());
  for (std::size_t i = 0; i < padded.size(); ++i)
    if (i % ld >= rows && std::bit_cast<std::uint64_t>(padded[i]) != marker)
      return ::testing::AssertionFailure() << "padding at position " << i << " written";
  return ::testing::AssertionSuccess();
}

// One call of SM_update on a case whose columns are padded by `padInverse`
// and `padUpdates` rows.
struct CheckedRun {
  SM_Status status;
  SM_Failure failure;
  SM_DeterminantRatio ratio;
  std::vector<double> inverse;  // the result, dense
  bool paddingKept;
};

// The same through `entry`, which takes SM_update's arguments: SM_update
// itself, or another entry that must behave as it does.
template <typename Entry>
CheckedRun runCheckedWith(const Entry& entry, const KernelCase& c, double threshold,
                          std::uint32_t padInverse = 0, std::uint32_t padUpdates = 0) {
  const std::uint32_t ldS = c.n + padInverse, ldU = c.n + padUpdates;
  std::vector<double> inverse = padColumns(c.Slater_inv, c.n, c.n, ldS);
  const std::vector<double> updates = padColumns(c.Updates, c.n, c.m, ldU);
  CheckedRun run{};
  run.ratio.value = std::numeric_limits<double>::quiet_NaN();  // shows a ratio left unwritten
  run.status = entry(inverse.data(), ldS, c.n, c.m, updates.data(), ldU, c.Updates_index.data(),
                     threshold, &run.ratio, &run.failure);
  run.paddingKept = paddingIntact(inverse, c.n, ldS) && paddingIntact(updates, c.n, ldU);
  run.inverse = unpadColumns(inverse, c.n, c.n, ldS);
  return run;
}

inline CheckedRun runChecked(const KernelCase& c, double threshold, std::uint32_t padInverse = 0,
                             std::uint32_t padUpdates = 0) {
  return runCheckedWith(SM_update, c, threshold, padInverse, padUpdates);
}

}  // namespace kernel_test
