// Times the complex update, SM_updateComplex, beside what a user of BLAS and
// LAPACK would run instead on one thread: Sherman-Morrison with zgemv +
// zgeru per update, and the Woodbury block update with zgemm and zgesv for
// the m x m system; and beside the real update, SM_update, on a real
// problem of the same n and m. Every repetition runs every case and method
// once, in a random order, so that a slow spell of a shared machine falls
// on all alike; the medians follow, then one line per target.
//
// Usage: complex_benchmarks [repetitions]   (default 15)
#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "ComplexBlas.hpp"
#include "sherman_morrison_complex.h"

namespace {

using C = std::complex<double>;

enum Method { kComplexKernel, kRankOne, kWoodbury, kRealKernel, kMethods };
const char* const kNames[kMethods] = {"SM_updateComplex", "zgemv+zgeru", "Woodbury", "SM_update"};

// One problem: S^-1 near the identity and small updates, so that every
// denominator is near 1, in complex and in real.
struct Problem {
  int n, m;
  std::vector<C> S_inv, Updates, inverse, Y, Cm, W;
  std::vector<double> realS_inv, realUpdates, realInverse;
  std::vector<std::uint32_t> Updates_index;
  std::vector<int> ipiv;
  std::vector<double> times[kMethods];

  Problem(int n_, int m_, std::mt19937_64& random) : n(n_), m(m_) {
    std::uniform_real_distribution<double> small(-0.5 / n, 0.5 / n);
    S_inv.resize(std::size_t(n) * n);
    realS_inv.resize(S_inv.size());
    for (std::size_t i = 0; i < S_inv.size(); i++) {
      S_inv[i] = C(small(random), small(random)) + (i % (n + 1) == 0 ? 1.0 : 0.0);
      realS_inv[i] = S_inv[i].real();
    }
    Updates.resize(std::size_t(n) * m);
    realUpdates.resize(Updates.size());
    for (std::size_t i = 0; i < Updates.size(); i++) {
      Updates[i] = C(small(random), small(random));
      realUpdates[i] = Updates[i].real();
    }
    std::vector<std::uint32_t> columns(n);
    for (int i = 0; i < n; i++) columns[i] = i + 1;
    std::shuffle(columns.begin(), columns.end(), random);
    Updates_index.assign(columns.begin(), columns.begin() + m);
    inverse.resize(S_inv.size());
    realInverse.resize(S_inv.size());
    Y.resize(std::size_t(n) * std::max(m, 1));
    Cm.resize(std::size_t(m) * m);
    W.resize(std::size_t(m) * n);
    ipiv.resize(m);
  }

  void restore() {
    inverse = S_inv;
    realInverse = realS_inv;
  }

  bool run(Method method) {
    switch (method) {
      case kComplexKernel:
        return SM_updateComplex(inverse.data(), n, n, m, Updates.data(), n, Updates_index.data(),
                                0.0, nullptr, nullptr) == SM_SUCCESS;
      case kRealKernel:
        return SM_update(realInverse.data(), n, n, m, realUpdates.data(), n, Updates_index.data(),
                         0.0, nullptr, nullptr) == SM_SUCCESS;
      case kRankOne: return rankOne();
      case kWoodbury: return woodbury();
      default: return false;
    }
  }

  // For each update u of column c, in the order given:
  // A^-1 <- A^-1 - (A^-1 u)(e_c^T A^-1) / (1 + e_c^T A^-1 u).
  bool rankOne() {
    const int one = 1;
    const C alpha = 1.0, zero = 0.0;
    std::vector<C>& z = W;  // a row of A^-1
    for (int k = 0; k < m; k++) {
      zgemv_("N", &n, &n, &alpha, inverse.data(), &n, Updates.data() + std::size_t(k) * n, &one,
             &zero, Y.data(), &one, 1);
      const int c = Updates_index[k] - 1;
      const C scale = -1.0 / (1.0 + Y[c]);
      for (int j = 0; j < n; j++) z[j] = inverse[c + std::size_t(j) * n];
      zgeru_(&n, &n, &scale, Y.data(), &one, z.data(), &one, inverse.data(), &n);
    }
    return true;
  }

  // A^-1 = S^-1 - Y (I + E^T Y)^-1 E^T S^-1, Y = S^-1 U.
  bool woodbury() {
    const C one = 1.0, minusOne = -1.0, zero = 0.0;
    zgemm_("N", "N", &n, &m, &n, &one, inverse.data(), &n, Updates.data(), &n, &zero, Y.data(), &n,
           1, 1);
    for (int k = 0; k < m; k++)
      for (int r = 0; r < m; r++)
        Cm[r + std::size_t(k) * m] = Y[Updates_index[r] - 1 + std::size_t(k) * n] + (r == k ? 1.0 : 0.0);
    for (int j = 0; j < n; j++)
      for (int r = 0; r < m; r++) W[r + std::size_t(j) * m] = inverse[Updates_index[r] - 1 + std::size_t(j) * n];
    int info = 0;
    zgesv_(&m, &n, Cm.data(), &m, ipiv.data(), W.data(), &m, &info);
    if (info != 0) return false;
    zgemm_("N", "N", &n, &n, &m, &minusOne, Y.data(), &n, W.data(), &m, &one, inverse.data(), &n,
           1, 1);
    return true;
  }
};

double largestDifference(const std::vector<C>& a, const std::vector<C>& b) {
  double largest = 0.0;
  for (std::size_t i = 0; i < a.size(); i++) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  openblas_set_num_threads(1);
  std::mt19937_64 random(29);
  std::vector<Problem> problems;
  for (int n : {64, 256, 1024})
    for (int m : {1, 4, 16}) problems.emplace_back(n, m, random);
  // The methods agree before anything is timed.
  for (Problem& p : problems) {
    std::vector<C> results[3];
    for (int method : {kComplexKernel, kRankOne, kWoodbury}) {
      p.restore();
      if (!p.run(Method(method))) {
        std::fprintf(stderr, "n=%d m=%d: %s failed\n", p.n, p.m, kNames[method]);
        return 1;
      }
      results[method] = p.inverse;
    }
    for (int method : {kRankOne, kWoodbury})
      if (largestDifference(results[kComplexKernel], results[method]) > 1e-9) {
        std::fprintf(stderr, "n=%d m=%d: %s disagrees\n", p.n, p.m, kNames[method]);
        return 1;
      }
  }
  std::vector<std::pair<int, int>> order;
  for (int i = 0; i < int(problems.size()); i++)
    for (int method = 0; method < kMethods; method++) order.emplace_back(i, method);
  for (int r = 0; r < repetitions; r++) {
    std::shuffle(order.begin(), order.end(), random);
    for (auto [i, method] : order) {
      Problem& p = problems[i];
      // Small cases run several times a sample, so that a sample is long
      // beside the clock's resolution; each call on a restored inverse.
      const int calls = p.n <= 64 ? 16 : p.n <= 256 ? 4 : 1;
      double total = 0.0;
      for (int c = 0; c < calls; c++) {
        p.restore();
        const auto start = std::chrono::steady_clock::now();
        p.run(Method(method));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      }
      p.times[method].push_back(total / calls);
    }
  }
  std::printf("Medians of %d interleaved repetitions, milliseconds (in parentheses: time over "
              "SM_updateComplex's)\n\n| n | m |", repetitions);
  for (const char* name : kNames) std::printf(" %s |", name);
  std::printf("\n|---:|---:|---:|---:|---:|---:|\n");
  for (Problem& p : problems) {
    const double kernel = median(p.times[kComplexKernel]);
    std::printf("| %d | %d | %.4g |", p.n, p.m, kernel);
    for (int method = 1; method < kMethods; method++) {
      const double t = median(p.times[method]);
      std::printf(" %.4g (%.3gx) |", t, t / kernel);
    }
    std::printf("\n");
  }
  std::printf("\n");
  int met = 0, targets = 0;
  auto target = [&](const Problem& p, const char* what, double figure, bool ok) {
    std::printf("n=%d m=%d: %s: %.3gx, %s\n", p.n, p.m, what, figure, ok ? "met" : "short");
    met += ok;
    targets++;
  };
  for (Problem& p : problems) {
    const double kernel = median(p.times[kComplexKernel]);
    const double rankOne = median(p.times[kRankOne]) / kernel;
    const double woodbury = median(p.times[kWoodbury]) / kernel;
    const double real = kernel / median(p.times[kRealKernel]);
    target(p, "SM_updateComplex is no slower than zgemv+zgeru", rankOne, rankOne >= 1.0);
    target(p, "SM_updateComplex is no slower than Woodbury", woodbury, woodbury >= 1.0);
    target(p, "SM_updateComplex takes at most 4.5x SM_update's time", real, real <= 4.5);
  }
  std::printf("%d of %d targets met\n", met, targets);
  return 0;
}
