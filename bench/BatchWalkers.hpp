// A batch of walkers for the throughput benchmark: W copies of one problem's
// inverse, updated together on T threads, either by the batched entry or by
// a BLAS peer called once per walker inside an OpenMP loop of the same
// schedule. Each walker has its own inverse and workspace; the update
// vectors are the problem's, read by all.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Methods.hpp"
#include "Problem.hpp"
#include "sherman_morrison.h"

namespace bench {

enum class BatchKind {
  Kernel,    // SM_updateBatch
  RankOne,   // dgemv + dger per update, per walker
  Woodbury,  // dgemm + dgesv, per walker
};

struct BatchMethodInfo {
  BatchKind kind;
  const char* name;   // in benchmark names and the data file
  const char* label;  // in the summary
};

inline constexpr BatchMethodInfo kBatchMethods[] = {
    {BatchKind::Kernel, "SM_updateBatch", "SM_updateBatch"},
    {BatchKind::RankOne, "RankOne", "dgemv+dger"},
    {BatchKind::Woodbury, "Woodbury", "Woodbury"},
};

class Walkers {
 public:
  Walkers(BatchKind kind, const Problem& problem, std::uint32_t count);

  // Puts every walker's input back (not timed).
  void restore();
  // Updates every walker on `threads` threads (timed). Returns false if a
  // walker's update failed.
  bool run(int threads);
  // Whether every walker holds the kernel's result (to rounding for the
  // peers, bit for bit for the kernel).
  bool resultsMatch() const;

 private:
  BatchKind kind_;
  const Problem& p_;
  std::vector<std::vector<double>> inverses_;  // the kernel's walkers
  std::vector<SM_Problem> problems_;
  std::vector<SM_Outcome> outcomes_;
  std::vector<std::unique_ptr<Method>> peers_;  // a peer's walkers
};

}  // namespace bench
