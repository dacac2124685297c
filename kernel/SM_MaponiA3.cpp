// The update kernel: Maponi's Algorithm 3 over the updates of some columns of
// a matrix whose inverse is known, and its by-reference entry.
//
// Three stages: y_{0,k} = S^-1 u_k for every update; the pivot steps, which
// pick the next update by the largest |denominator| and carry the y vectors
// one level on; the product of the rank-one factors with S^-1. The order of
// every sum and the association of every expression are fixed, so that
// results agree bit for bit with any faithful transcription.
#include "SM_MaponiA3.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Helpers.hpp"

namespace {

// Every scratch array is obtained with new[] and held by its owner until the
// call ends, so nothing outlives the call, not even when a storage request
// throws std::bad_alloc half-way.
template <typename T>
using Owned = std::unique_ptr<T[]>;

// ylk[l][k][i]: level l (0 .. m-1), update k (1 .. m), component i (1 .. n).
// Vector 0 of every level and slot 0 of every vector are never used.
using Level = Owned<Owned<double>>;
using YTable = Owned<Level>;

constexpr int kBreakdownExitStatus = 2;

// p[0] = 0 and p[i] = i: the updates in their given order.
Owned<std::uint32_t> obtainOrder(std::uint32_t m) {
  Owned<std::uint32_t> p(new std::uint32_t[m + 1]);
  for (std::uint32_t i = 0; i <= m; i++) p[i] = i;
  return p;
}

// m level tables of m + 1 separately obtained vectors of n + 1 values, every
// value +0.0.
YTable obtainYTable(std::uint32_t n, std::uint32_t m) {
  YTable ylk(new Level[m]);
  for (std::uint32_t l = 0; l < m; l++) {
    ylk[l] = Level(new Owned<double>[m + 1]);
    for (std::uint32_t k = 0; k <= m; k++) ylk[l][k] = Owned<double>(new double[n + 1]());
  }
  return ylk;
}

// Stage 1: y_{0,k}[i] = sum over j ascending of S^-1(i, j) * u_k[j], from +0.0.
void computeInitialVectors(const double* Slater_inv, std::uint32_t n, std::uint32_t m,
                           const double* Updates, const Level& level0) {
  for (std::uint32_t k = 1; k <= m; k++) {
    double* y = level0[k].get();
    for (std::uint32_t i = 1; i <= n; i++) {
      for (std::uint32_t j = 1; j <= n; j++) {
        y[i] = y[i] + Slater_inv[(i - 1) + (j - 1) * n] * Updates[(k - 1) * n + (j - 1)];
      }
    }
  }
}

// Pivot search of step l: the position (l .. m) of the update to apply next,
// the first with the largest |y_{l-1,p[j]}[c_{p[j]}] + 1|. When no candidate
// is greater than zero the scan stops below l, and position l is taken.
// Leaves breakdown all +0.0.
std::uint32_t choosePivot(std::uint32_t l, std::uint32_t m, const std::uint32_t* p,
                          const std::uint32_t* Updates_index, const Level& previous,
                          double* breakdown) {
  for (std::uint32_t j = l; j <= m; j++) {
    breakdown[j] = std::fabs(previous[p[j]][Updates_index[p[j] - 1]] + 1.0);
  }
  std::uint32_t lbar = getMaxIndex(breakdown, m + 1);
  if (lbar < l) lbar = l;
  for (std::uint32_t j = 0; j <= m; j++) breakdown[j] = 0.0;
  return lbar;
}

// Carries every update still unapplied after step l to level l:
// y_{l,p[k]} = y_{l-1,p[k]} - alpha * y_{l-1,p[l]}, with alpha computed once
// per update at the column of the update just chosen.
void carryVectors(std::uint32_t l, std::uint32_t n, std::uint32_t m, const std::uint32_t* p,
                  std::uint32_t component, double beta, const Level& previous,
                  const Level& current) {
  const double* chosen = previous[p[l]].get();
  for (std::uint32_t k = l + 1; k <= m; k++) {
    const double* from = previous[p[k]].get();
    double* to = current[p[k]].get();
    double alpha = from[component] / beta;
    for (std::uint32_t i = 1; i <= n; i++) to[i] = from[i] - alpha * chosen[i];
  }
}

// Stage 2: the pivot steps l = 1 .. m-1. Returns false at a break-down (a
// chosen denominator equal to zero); p[1 .. m] is then incomplete.
bool choosePivotsAndCarry(std::uint32_t n, std::uint32_t m, const std::uint32_t* Updates_index,
                          std::uint32_t* p, double* breakdown, const YTable& ylk) {
  for (std::uint32_t l = 1; l < m; l++) {
    const Level& previous = ylk[l - 1];
    std::uint32_t lbar = choosePivot(l, m, p, Updates_index, previous, breakdown);
    std::uint32_t tmp = p[l];  // a swap: the update at l moves to lbar
    p[l] = p[lbar];
    p[lbar] = tmp;
    std::uint32_t component = Updates_index[p[l] - 1];
    double beta = previous[p[l]][component] + 1.0;
    if (beta == 0.0) return false;
    carryVectors(l, n, m, p, component, beta, previous, ylk[l]);
  }
  return true;
}

double indicator(bool condition) { return condition ? 1.0 : 0.0; }

// Al = I - v e_c^T / beta, row-major, each element computed in full (no
// shortcut for the elements outside column c, which keeps NaNs and
// infinities where IEEE arithmetic puts them).
void fillFactor(double* Al, std::uint32_t n, const double* v, std::uint32_t component,
                double beta) {
  for (std::uint32_t i = 0; i < n; i++) {
    for (std::uint32_t j = 0; j < n; j++) {
      Al[i * n + j] = indicator(i == j) - (indicator(j == component - 1) * v[i + 1]) / beta;
    }
  }
}

// Stage 3: F_m ... F_1 S^-1 as a new column-major array, each factor applied
// as a full dense product from the left. The last denominator is recomputed
// and never tested.
Owned<double> applyFactors(const double* Slater_inv, std::uint32_t n, std::uint32_t m,
                           const std::uint32_t* Updates_index, const std::uint32_t* p,
                           const YTable& ylk) {
  Owned<double> product(transpose(Slater_inv, n));
  Owned<double> Al(new double[n * n]);
  for (std::uint32_t l = 0; l < m; l++) {
    const double* v = ylk[l][p[l + 1]].get();
    std::uint32_t component = Updates_index[p[l + 1] - 1];
    double beta = v[component] + 1.0;
    fillFactor(Al.get(), n, v, component, beta);
    product.reset(matMul(Al.get(), product.get(), n));
  }
  return Owned<double>(transpose(product.get(), n));
}

// The whole computation. Returns false at a break-down, with Slater_inv as it
// was; the caller's inverse is written only by the final copy. All scratch is
// released on return.
bool updateInverse(double* Slater_inv, std::uint32_t n, std::uint32_t m, const double* Updates,
                   const std::uint32_t* Updates_index) {
  Owned<std::uint32_t> p = obtainOrder(m);
  Owned<double> breakdown(new double[m + 1]());
  YTable ylk = obtainYTable(n, m);
  if (m > 0) computeInitialVectors(Slater_inv, n, m, Updates, ylk[0]);
  if (!choosePivotsAndCarry(n, m, Updates_index, p.get(), breakdown.get(), ylk)) return false;
  Owned<double> result = applyFactors(Slater_inv, n, m, Updates_index, p.get(), ylk);
  for (std::uint32_t i = 0; i < n * n; i++) Slater_inv[i] = result[i];
  return true;
}

[[noreturn]] void endRunAtBreakdown() {
  std::fputs("Break-down occured. Exiting...\n", stdout);
  std::fflush(stdout);
  std::exit(kBreakdownExitStatus);
}

// The array base address from the first member of a descriptor record (or of
// any object that begins with it, such as a plain pointer variable).
const void* baseAddress(const void* record) {
  const void* base;
  std::memcpy(&base, record, sizeof base);
  return base;
}

}  // namespace

extern "C" {

void MaponiA3(double* Slater_inv, std::uint32_t Dim, std::uint32_t N_updates,
              const double* Updates, const std::uint32_t* Updates_index) {
  // The scratch is released before the run ends at a break-down.
  if (!updateInverse(Slater_inv, Dim, N_updates, Updates, Updates_index)) endRunAtBreakdown();
}

void MaponiA3_f(const void* linSlater_inv, const std::uint32_t* Dim,
                const std::uint32_t* N_updates, const void* linUpdates,
                const void* Updates_index) {
  double* slater_inv = static_cast<double*>(const_cast<void*>(baseAddress(linSlater_inv)));
  std::uint32_t dim = *Dim;
  std::uint32_t n_updates = *N_updates;
  const double* updates = static_cast<const double*>(baseAddress(linUpdates));
  const std::uint32_t* updates_index =
      static_cast<const std::uint32_t*>(baseAddress(Updates_index));
  MaponiA3(slater_inv, dim, n_updates, updates, updates_index);
}
}
