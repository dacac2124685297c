// The update kernel: Maponi's Algorithm 3 over the updates of some columns of
// a matrix whose inverse is known, and its by-reference entry.
//
// Three stages: y_{0,k} = S^-1 u_k for every update (InitialVectors); the
// pivot steps, which pick the next update by the largest |denominator| and
// carry the y vectors one level on (PivotSteps); the product of the rank-one
// factors with S^-1 (ColumnFactors). The order of every sum and the
// association of every expression are those of the dense formulation, so
// that results agree bit for bit with any faithful transcription of it; each
// stage says why its shortcuts keep them.
#include "SM_MaponiA3.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ColumnFactors.hpp"
#include "InitialVectors.hpp"
#include "PivotSteps.hpp"
#include "VectorSteps.hpp"

namespace {

using namespace sm_kernel;

// Every scratch array is obtained with new[] and held by its owner until the
// call ends, so nothing outlives the call, not even when a storage request
// throws std::bad_alloc half-way.
template <typename T>
using Owned = std::unique_ptr<T[]>;

constexpr int kBreakdownExitStatus = 2;

// All the scratch of one call, O(m * n) values: one y vector per update,
// carried level by level in place and in the end holding its factor's
// vector, and what stages 1 and 3 need besides. Everything is obtained
// before anything is computed, so that no request can fail once the
// caller's inverse is being written.
struct Scratch {
  Scratch(std::uint32_t n, std::uint32_t m)
      : p(new std::uint32_t[m + 1]),
        breakdown(new double[m + 1]()),
        y(new double[std::size_t{m} * vectorStride(n)]),
        panelCopy(new double[panelCopySize(n)]),
        columnLargest(new double[n]),
        factors(new Factor[m]),
        product(n, m) {
    for (std::uint32_t i = 0; i <= m; i++) p[i] = i;
  }

  Owned<std::uint32_t> p;   // m + 1: the order of the updates, at first 0, 1, .. m
  Owned<double> breakdown;  // m + 1: the magnitudes of one pivot search, all +0.0
  Owned<double> y;          // the m vectors of UpdateVectors
  Owned<double> panelCopy;  // stage 1's copy of a panel of S^-1
  Owned<double> columnLargest;  // n: the largest magnitude in each column of S^-1
  Owned<Factor> factors;    // m
  ProductScratch product;
};

// The whole computation, on columns Slater_inv_ld and Updates_ld values
// apart. Returns false at a break-down, with Slater_inv as it was;
// Slater_inv is written only by the last stage, which cannot fail. All
// scratch is released on return.
bool updateInverse(double* Slater_inv, std::size_t Slater_inv_ld, std::uint32_t n,
                   std::uint32_t m, const double* Updates, std::size_t Updates_ld,
                   const std::uint32_t* Updates_index) {
  Scratch scratch(n, m);
  if (m == 0) return true;  // no factor: the inverse stays as it is, bit for bit
  const VectorSteps& steps = chooseVectorSteps();
  const UpdateVectors y{scratch.y.get(), vectorStride(n)};
  computeInitialVectors(Slater_inv, Slater_inv_ld, n, m, Updates, Updates_ld, y,
                        scratch.panelCopy.get(), scratch.columnLargest.get(), steps);
  if (!choosePivotsAndCarry(n, m, Updates_index, scratch.p.get(), scratch.breakdown.get(), y,
                            steps))
    return false;
  const bool allClean =
      prepareFactors(n, m, Updates_index, scratch.p.get(), y, scratch.factors.get());
  applyFactors(Slater_inv, Slater_inv_ld, n, m, scratch.factors.get(), allClean,
               scratch.columnLargest.get(), scratch.product, steps);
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
  if (!updateInverse(Slater_inv, Dim, Dim, N_updates, Updates, Dim, Updates_index))
    endRunAtBreakdown();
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
