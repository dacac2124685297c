// The ways of getting the updated inverse that the benchmarks time side by
// side, each on the same Problem: the kernel, the plain dense transcription
// of its arithmetic, and what a user of BLAS and LAPACK would do instead.
#pragma once

#include <cstdint>
#include <vector>

#include "Problem.hpp"

namespace bench {

enum class MethodKind {
  MaponiA3,     // the kernel
  Checked,      // the same through SM_update, with the determinant ratio
  CheckedPadded,  // SM_update on columns kPadding values longer than n
  Workspace,    // the checked entry in a workspace obtained once, SM_updateInWorkspace
  Dense,        // every factor as a full dense product (kernel/reference/DenseReference.hpp)
  Reinversion,  // LAPACK dgetrf + dgetri of the updated matrix
  RankOne,      // Sherman-Morrison with BLAS, dgemv + dger per update, in the kernel's order
  Woodbury,     // the block update with dgemm, dgesv for the m x m system
  Copy,         // one copy of the inverse: the floor
  HandWritten,  // Sherman-Morrison as a plain loop, given order, -O3 -march=native with FMA
  // MaponiA3 on inputs that are not clean (Problem.hpp, InputKind):
  NaNInInverse,
  InfinityInInverse,
  InfiniteUpdate,
  ZeroLastDenominator,
};

struct MethodInfo {
  MethodKind kind;
  const char* name;  // in benchmark names and the data file
  const char* label;  // in the summary and the plot
  InputKind input;   // what it runs on
};

inline constexpr MethodInfo kMethods[] = {
    {MethodKind::MaponiA3, "MaponiA3", "MaponiA3", InputKind::Clean},
    {MethodKind::Checked, "Checked", "SM_update", InputKind::Clean},
    {MethodKind::CheckedPadded, "CheckedPadded", "SM_update padded", InputKind::Clean},
    {MethodKind::Workspace, "Workspace", "workspace entry", InputKind::Clean},
    {MethodKind::Dense, "Dense", "dense", InputKind::Clean},
    {MethodKind::Reinversion, "Reinversion", "dgetrf+dgetri", InputKind::Clean},
    {MethodKind::RankOne, "RankOne", "dgemv+dger", InputKind::Clean},
    {MethodKind::Woodbury, "Woodbury", "Woodbury", InputKind::Clean},
    {MethodKind::Copy, "Copy", "copy", InputKind::Clean},
    {MethodKind::HandWritten, "HandWritten", "hand-written loop", InputKind::Clean},
    {MethodKind::NaNInInverse, "NaNInInverse", "NaN in S^-1", InputKind::NaNInInverse},
    {MethodKind::InfinityInInverse, "InfinityInInverse", "inf in S^-1", InputKind::InfinityInInverse},
    {MethodKind::InfiniteUpdate, "InfiniteUpdate", "inf in an update", InputKind::InfiniteUpdate},
    {MethodKind::ZeroLastDenominator, "ZeroLastDenominator", "zero last denominator",
     InputKind::ZeroLastDenominator},
};

// Whether the method runs on the small sizes alone (SmallSizes.hpp).
constexpr bool onSmallSizesOnly(MethodKind kind) { return kind == MethodKind::HandWritten; }

// Whether the method is MaponiA3 on inputs that are not clean.
constexpr bool onUncleanInput(MethodKind kind) { return kind >= MethodKind::NaNInInverse; }

// One method set up for one problem: its input matrix and every workspace
// obtained up front, so that run() times the method's own work only.
class Method {
 public:
  Method(MethodKind kind, const Problem& problem);

  // Puts the method's input back in place (not timed).
  void restore();
  // The method itself (timed). Returns false if a LAPACK routine, SM_update
  // or the workspace entry reported a failure.
  bool run();
  // The updated inverse after run(), column-major with columns n apart.
  std::vector<double> result() const;

  // The padding of CheckedPadded: one cache line of doubles past n, the
  // layout of a caller that keeps its columns off power-of-two strides.
  static constexpr std::uint32_t kPadding = 8;

 private:
  bool runReinversion();
  void runRankOne();
  bool runWoodbury();

  MethodKind kind_;
  const Problem& p_;
  int n_, m_;
  std::vector<double> matrix_;         // in: S^-1 (A for re-inversion); out: A^-1
  std::uint32_t ld_;                   // the distance between matrix_'s columns
  std::vector<double> paddedUpdates_;  // CheckedPadded: the updates with columns ld_ apart
  std::vector<int> ipiv_;
  std::vector<double> work_;           // dgetri's workspace
  std::vector<double> y_, z_;          // rank-one, hand-written: A^-1 u and row c of A^-1
  std::vector<double> Y_, C_, W_;      // Woodbury: S^-1 U, I + E^T S^-1 U, E^T S^-1
  std::vector<unsigned char> workspace_;  // the workspace entry's
};

}  // namespace bench
