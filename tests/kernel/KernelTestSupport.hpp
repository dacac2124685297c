// What the kernel's tests share: one call's inputs, bit-exact comparison,
// capture of standard output, and storage a forked child can write for its
// parent to read.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "SM_MaponiA3.hpp"

namespace kernel_test {

// The inputs of one kernel call, every matrix column-major.
struct KernelCase {
  std::uint32_t n = 0, m = 0;
  std::vector<double> Slater_inv;            // n * n
  std::vector<double> Updates;               // n * m, column k - 1 is u_k
  std::vector<std::uint32_t> Updates_index;  // m, 1-based columns
};

// A column-major array from a matrix written row by row.
inline std::vector<double> columnMajor(std::initializer_list<std::initializer_list<double>> rows) {
  const std::size_t n = rows.size();
  std::vector<double> values(n * n);
  std::size_t r = 0;
  for (const auto& row : rows) {
    std::size_t c = 0;
    for (double value : row) values[r + c++ * n] = value;
    ++r;
  }
  return values;
}

inline std::vector<double> identity(std::uint32_t n) {
  std::vector<double> values(n * n, 0.0);
  for (std::uint32_t i = 0; i < n; ++i) values[i + i * n] = 1.0;
  return values;
}

// The test program's data: S^-1 of order 4 and its two updates, of columns
// 2 and 4. Both denominators are 1.0.
inline KernelCase builtInCase() {
  return {4, 2, columnMajor({{1, -1, 1, 1}, {1, 0, 2, 1}, {-1, 1, -2, -1}, {-1, 0, -1, 0}}),
          {0, -2, 0, 0, 0, -1, 0, 0}, {2, 4}};
}

// The updated inverse of builtInCase(), exactly; +0.0 where it is zero.
inline std::vector<double> builtInResult() {
  return columnMajor({{0, -1, -2, -1}, {1, 0, 2, 1}, {0, 1, 1, 1}, {-1, 0, -1, 0}});
}

// S^-1 = I + E and m updates, every element of E and of the updates uniform
// in (-1, 1) / n, so that every denominator stays near 1 however often a
// column is updated; update k (1-based) is of column columnOf(k), 1 .. n.
template <typename ColumnOf>
KernelCase nearIdentityCase(std::uint32_t n, std::uint32_t m, std::mt19937_64& random,
                            const ColumnOf& columnOf) {
  std::uniform_real_distribution<double> spread(-1.0, 1.0);
  KernelCase c{n, m, {}, {}, {}};
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t i = 0; i < n; ++i) c.Slater_inv.push_back((i == j) + spread(random) / n);
  for (std::uint32_t i = 0; i < n * m; ++i) c.Updates.push_back(spread(random) / n);
  for (std::uint32_t k = 1; k <= m; ++k) c.Updates_index.push_back(columnOf(k));
  return c;
}

// The kernel's result for `input`, computed on a copy of its inverse.
inline std::vector<double> runKernel(const KernelCase& input) {
  std::vector<double> inverse = input.Slater_inv;
  MaponiA3(inverse.data(), input.n, input.m, input.Updates.data(), input.Updates_index.data());
  return inverse;
}

inline std::string describe(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a, bits %016" PRIx64 ")", value, value,
                std::bit_cast<std::uint64_t>(value));
  return text;
}

// Equal bit for bit, except that any two NaNs count as the same: the sign and
// payload of a NaN are not part of a result.
inline ::testing::AssertionResult sameBits(const std::vector<double>& expected,
                                           const std::vector<double>& actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bool bothNaN = std::isnan(expected[i]) && std::isnan(actual[i]);
    if (!bothNaN &&
        std::bit_cast<std::uint64_t>(expected[i]) != std::bit_cast<std::uint64_t>(actual[i]))
      return ::testing::AssertionFailure() << "position " << i << ": expected "
                                           << describe(expected[i]) << ", got "
                                           << describe(actual[i]);
  }
  return ::testing::AssertionSuccess();
}

inline std::string readFile(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[256];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    std::fclose(file);
  }
  return text;
}

// Everything written on standard output (file descriptor 1) while `run` runs.
template <typename Run>
std::string stdoutDuring(Run&& run) {
  std::fflush(stdout);
  std::string path = ::testing::TempDir() + "kernel_stdout_XXXXXX";
  int sink = mkstemp(path.data());
  int saved = dup(STDOUT_FILENO);
  dup2(sink, STDOUT_FILENO);
  run();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(sink);
  std::string text = readFile(path);
  unlink(path.c_str());
  return text;
}

// Sends standard output to `path` from now on; for the child of a death test.
inline void redirectStdoutTo(const std::string& path) {
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, STDOUT_FILENO);
  close(file);
}

// An array of doubles in memory shared with forked children, so that a
// parent sees what a child that died had left in it.
class SharedDoubles {
 public:
  explicit SharedDoubles(const std::vector<double>& values)
      : size_(values.size()),
        data_(static_cast<double*>(mmap(nullptr, bytes(), PROT_READ | PROT_WRITE,
                                        MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    if (size_ > 0) std::memcpy(data_, values.data(), size_ * sizeof(double));
  }
  ~SharedDoubles() { munmap(data_, bytes()); }
  SharedDoubles(const SharedDoubles&) = delete;
  SharedDoubles& operator=(const SharedDoubles&) = delete;

  double* data() { return data_; }
  std::vector<double> values() const { return std::vector<double>(data_, data_ + size_); }

 private:
  std::size_t bytes() const { return size_ * sizeof(double) + 1; }
  std::size_t size_;
  double* data_;
};

// Runs the kernel on `input` in a child process and expects the break-down:
// the line once on standard output, exit status 2, the inverse unchanged.
inline void expectBreakdown(const KernelCase& input, const std::string& tag) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share `inverse`
  SharedDoubles inverse(input.Slater_inv);
  const std::string path = ::testing::TempDir() + "kernel_breakdown_" + tag + ".out";
  std::fflush(stdout);  // nothing of ours pending in the child's copy of stdout
  EXPECT_EXIT(
      {
        redirectStdoutTo(path);
        MaponiA3(inverse.data(), input.n, input.m, input.Updates.data(),
                 input.Updates_index.data());
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_EQ(readFile(path), "Break-down occured. Exiting...\n");
  EXPECT_TRUE(sameBits(input.Slater_inv, inverse.values()));
  unlink(path.c_str());
}

}  // namespace kernel_test
