// The layout of one complex update's scratch in one block of bytes.
#include "ComplexScratch.hpp"

#include "ScratchCarver.hpp"

namespace sm_kernel {
namespace {

// Runs once on a carver from 0 to measure and once on the real block, so both must take the same
// parts in the same order; nothing may be written through the pointers here.
ComplexScratch arrange(ScratchCarver& carver, std::uint32_t n, std::uint32_t m) {
  const std::size_t group = kComplexColumnsTogether;
  ComplexScratch s{};
  const std::uint32_t stride = complexVectorStride(n);
  // Widened first: n * m fits in 32 bits, but twice the padded product may not.
  s.y = ComplexVectors{carver.take<double>(std::size_t{2} * m * stride), stride};
  s.scales = carver.take<double>(2 * group * m);
  s.pivotValues = carver.take<double>(2 * group * m);
  s.factors = carver.take<ComplexFactor>(m);
  s.sums = carver.take<double>(2 * complexSumsApart(n) * m);
  s.sumsByRe = carver.take<double*>(m);
  s.sumsByIm = carver.take<double*>(m);
  s.u = carver.take<const double*>(m);
  s.gRe = carver.take<const double*>(m);
  s.gIm = carver.take<const double*>(m);
  s.columns = carver.take<double*>(group);
  s.pivotRows = carver.take<std::uint32_t>(m);
  s.pivotSlot = carver.take<std::uint32_t>(m);
  s.p = carver.take<std::uint32_t>(std::size_t{m} + 1);
  // The 8 spare doubles hold the shift of placedAsColumns, at most 7: a column 56 bytes into its
  // line gives 56 / 8 = 7.
  const std::size_t pairs = m == 1 ? std::size_t{2} * complexPaddedRows(n) + 8 : 0;
  s.gReRe = carver.take<double>(pairs);
  s.gImIm = carver.take<double>(pairs);
  return s;
}

}  // namespace

std::size_t complexScratchBytes(std::uint32_t n, std::uint32_t m) {
  ScratchCarver measure(0);
  arrange(measure, n, m);
  // Covers the bytes skipped when the layout starts at lineAbove(address) rather than at the block
  // itself.
  return measure.end() + kScratchAlignment - 1;
}

ComplexScratch layOutComplexScratch(void* block, std::uint32_t n, std::uint32_t m) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
  ScratchCarver carver(lineAbove(address));
  ComplexScratch scratch = arrange(carver, n, m);
  // Set on each call, since the pivot steps permute p; m = 2 gives 0, 1, 2.
  for (std::uint32_t i = 0; i <= m; i++) scratch.p[i] = i;
  return scratch;
}

}  // namespace sm_kernel
