// The small sizes' grid: n in {8, 16, 32, 64, 128} and m in {1, 2, 4, 8, 16},
// where a call's fixed costs weigh as much as its arithmetic. MaponiA3, the
// workspace entry, dgemv + dger, the Woodbury update and the hand-written
// loop (HandWrittenLoop.hpp) run on it, in the
// same interleaved run as every other case; its table and its targets are
// printed after the others.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "Methods.hpp"
#include "Summary.hpp"

namespace bench {

// Every (n, m) of the grid, m <= n.
std::vector<std::pair<std::uint32_t, std::uint32_t>> smallSizes();

// Whether the method runs on the grid.
constexpr bool onSmallSizes(MethodKind kind) {
  return kind == MethodKind::MaponiA3 || kind == MethodKind::Workspace ||
         kind == MethodKind::RankOne || kind == MethodKind::Woodbury ||
         kind == MethodKind::HandWritten;
}

// The grid's medians, each beside the workspace entry's, and one line per
// target: the workspace entry no slower than the hand-written loop, than
// dgemv + dger and than Woodbury, MaponiA3 within 1.3x of the workspace
// entry, in every cell.
void printSmallSizes(const Summary& summary, std::ostream& out);

}  // namespace bench
