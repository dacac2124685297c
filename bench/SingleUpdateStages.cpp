// The one-update route taken apart, on every vector build the machine has
// and beside dgemv and dger: y = S^-1 u (multiplyColumns), the factor's
// column and the rank-one pass over S^-1 (applyColumnFactor), each timed on
// its own, rounds interleaved over the builds, S^-1 copied back before each
// round as the kernel benchmark does. Prints each stage's median and its
// spread (lowest, highest) in milliseconds.
//
// Usage: single_update_stages [n] [rounds] [offset]   (pin it to one core)
// offset: doubles from a 64-byte boundary to the matrix's first element
// (default 2, where a large std::vector puts it with glibc).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Blas.hpp"
#include "VectorBuilds.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Stages {
  std::string name;
  std::vector<double> product, pass, whole;
};

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* stage, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("  %-10s median %8.4f  (%.4f .. %.4f)\n", stage, times[times.size() / 2],
              times.front(), times.back());
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t n = argc > 1 ? std::atoi(argv[1]) : 2048;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  const std::size_t offset = argc > 3 ? std::atoi(argv[3]) : 2;
  const std::size_t size = std::size_t{n} * n;
  openblas_set_num_threads(1);
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> original(size), u(n), y(n), z(n);
  for (double& x : original) x = value(random) / n;
  for (std::uint32_t i = 0; i < n; i++) original[std::size_t{i} * n + i] += 1.0;
  for (double& x : u) x = value(random);
  const std::uint32_t c = n / 3;
  auto* storage = static_cast<double*>(std::aligned_alloc(64, (size + 8) * sizeof(double)));
  double* const matrix = storage + offset;
  std::vector<Stages> builds;
  for (const sm_kernel::VectorBuild& build : sm_kernel::vectorBuilds())
    if (build.runsHere()) builds.push_back({build.name, {}, {}, {}});
  builds.push_back({"dgemv+dger", {}, {}, {}});
  for (int round = 0; round < rounds; round++) {
    for (std::size_t k = 0; k < builds.size(); k++) {
      Stages& stages = builds[(k + round) % builds.size()];
      const sm_kernel::VectorBuild* build = nullptr;
      for (const sm_kernel::VectorBuild& b : sm_kernel::vectorBuilds())
        if (stages.name == b.name) build = &b;
      std::memcpy(matrix, original.data(), size * sizeof(double));
      const Clock::time_point start = Clock::now();
      if (build) {
        build->steps->multiplyColumns(matrix, n, n, u.data(), y.data(), n);
      } else {
        blas::gemv(n, n, 1.0, matrix, n, u.data(), 0.0, y.data());
      }
      const double product = millisecondsSince(start);
      const double beta = y[c] + 1.0;
      const Clock::time_point passStart = Clock::now();
      if (build) {
        build->steps->divideFactorColumn(y.data(), n, c, beta);
        build->steps->applyColumnFactor(matrix, n, n, y.data(), c, n);
      } else {
        for (std::uint32_t j = 0; j < n; j++) z[j] = matrix[std::size_t{j} * n + c];
        blas::ger(n, n, -1.0 / beta, y.data(), z.data(), matrix, n);
      }
      stages.pass.push_back(millisecondsSince(passStart));
      stages.product.push_back(product);
      stages.whole.push_back(product + stages.pass.back());
    }
  }
  std::printf("n = %u, %d rounds, matrix %zu doubles past a 64-byte boundary; milliseconds\n", n,
              rounds, offset);
  for (const Stages& stages : builds) {
    std::printf("%s\n", stages.name.c_str());
    report("y = S^-1 u", stages.product);
    report("rank one", stages.pass);
    report("both", stages.whole);
  }
  std::free(storage);
  return 0;
}
