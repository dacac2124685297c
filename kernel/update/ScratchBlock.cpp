// The layout of one update's scratch in one block of bytes.
#include "ScratchBlock.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "InitialVectors.hpp"
#include "RoutePlan.hpp"
#include "UpdateVectors.hpp"

namespace sm_kernel {
namespace {

// The largest parts come first, so that the y vectors, which every stage
// reads, start the block.
Scratch arrange(ScratchCarver& carver, std::uint32_t n, std::uint32_t m) {
  double* y = carver.take<double>(std::size_t{m} * vectorStride(n));
  // Stage 1's copy of a panel, stage 2's components and stage 3's pivot
  // coefficients share their room: each stage is done before the next one
  // begins.
  const std::size_t panelValues = copiesPanels(m) ? panelCopySize(n) : 0;
  double* panelCopy =
      carver.take<double>(std::max(panelValues, ProductScratch::coefficientCount(m)));
  double* productValues = carver.take<double>(ProductScratch::valueCount(n, m));
  double* columnBound = carver.take<double>(n);
  Factor* factors = carver.take<Factor>(m);
  const double** productPointers = carver.take<const double*>(ProductScratch::pointerCount(m));
  std::uint32_t* p = carver.take<std::uint32_t>(std::size_t{m} + 1);
  const ProductScratch product(n, m, productValues, productPointers, panelCopy);
  return Scratch{p, y, panelCopy, columnBound, factors, StepScratch{panelCopy, product.scaleRows},
                 product};
}

}  // namespace

std::size_t scratchBytes(std::uint32_t n, std::uint32_t m) {
  assert(std::uint64_t{n} * n <= UINT32_MAX && std::uint64_t{n} * m <= UINT32_MAX);
  ScratchCarver measure(0);
  arrange(measure, n, m);
  return measure.end() + kScratchAlignment - 1;
}

Scratch layOutScratch(void* block, std::uint32_t n, std::uint32_t m) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
  ScratchCarver carver(lineAbove(address));
  Scratch scratch = arrange(carver, n, m);
  for (std::uint32_t i = 0; i <= m; i++) scratch.p[i] = i;
  return scratch;
}

}  // namespace sm_kernel
