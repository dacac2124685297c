// One walker moving one column at a time, and the ways a program can follow
// it: each proposal a column and its update vector, half of them accepted
// (chosen by a fixed seed, not by the ratio, so that every way makes the
// same moves), timed over the whole walk.
#pragma once

#include <sherman_morrison.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The ways of following a walk.
enum class WalkMethod {
  CopyAndUpdate,  // copy S^-1, SM_update with m = 1, copy back on rejection
  RatioFirst,     // SM_updateRatio, SM_update with m = 1 on acceptance
  Delayed,        // SM_Delayed with a delay of k
  Blas,           // the ratio by ddot; dgemv + dger on acceptance
};

struct WalkMethodInfo {
  WalkMethod method;
  std::uint32_t delay;  // Delayed only
  const char* name;
};

inline constexpr WalkMethodInfo kWalkMethods[] = {
    {WalkMethod::CopyAndUpdate, 0, "copy+update"},  {WalkMethod::RatioFirst, 0, "ratio first"},
    {WalkMethod::Delayed, 4, "delayed k=4"},        {WalkMethod::Delayed, 16, "delayed k=16"},
    {WalkMethod::Delayed, 32, "delayed k=32"},      {WalkMethod::Blas, 0, "ddot+dgemv+dger"},
};

// The proposals of one walk of order n, the same for every method.
struct Walk {
  std::uint32_t n;
  std::vector<double> start;              // S^-1, n x n
  std::vector<double> updates;            // n x proposals: the vector of each proposal
  std::vector<std::uint32_t> columns;     // 1-based column of each proposal
  std::vector<unsigned char> accepted;    // whether each proposal is accepted

  std::size_t proposals() const { return columns.size(); }
};

// The walk of order n with `proposals` proposals, from a fixed seed.
Walk makeWalk(std::uint32_t n, std::uint32_t proposals);

// Follows a walk with one method: storage obtained once, run() the whole
// walk from the start, inverse() the result after it.
class WalkRunner {
 public:
  WalkRunner(const Walk& walk, const WalkMethodInfo& how);
  // Sets the inverse back to the walk's start (not part of a timed run).
  void restore();
  // Runs every proposal; false if a call failed.
  bool run();
  // The inverse after the walk, n x n.
  std::vector<double> inverse();

 private:
  bool proposeCopyAndUpdate(std::size_t p);
  bool proposeRatioFirst(std::size_t p);
  bool proposeDelayed(std::size_t p);
  bool proposeBlas(std::size_t p);

  const Walk& walk_;
  WalkMethodInfo how_;
  std::vector<double> inverse_, copy_, y_, row_;
  std::vector<unsigned char> storage_;
  SM_Delayed* delayed_ = nullptr;
};

}  // namespace bench
