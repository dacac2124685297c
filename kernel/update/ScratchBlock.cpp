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

// The parts as carved, before the stages' views of them are built.
struct Parts {
  double* y;
  double* panelCopy;
  double* productValues;
  double* columnBound;
  Factor* factors;
  const double** productPointers;
  std::uint32_t* p;
};

// The y vectors, which every stage reads, start the block; the values of
// stage 3's product, which the small orders' passes do without, end it.
Parts carveAllButProduct(ScratchCarver& carver, std::uint32_t n, std::uint32_t m) {
  Parts parts;
  parts.y = carver.take<double>(std::size_t{m} * vectorStride(n));
  // Stage 1's copy of a panel, stage 2's components and stage 3's pivot
  // coefficients share their room: each stage is done before the next one
  // begins.
  const std::size_t panelValues = copiesPanels(m) ? panelCopySize(n) : 0;
  parts.panelCopy =
      carver.take<double>(std::max(panelValues, ProductScratch::coefficientCount(m)));
  parts.columnBound = carver.take<double>(n);
  parts.factors = carver.take<Factor>(m);
  parts.productPointers = carver.take<const double*>(ProductScratch::pointerCount(m));
  parts.p = carver.take<std::uint32_t>(std::size_t{m} + 1);
  // Where the whole block has the product's values, past the end of a
  // block without them: nothing reads or writes there before
  // placeProductValues moves them.
  parts.productValues = reinterpret_cast<double*>(carver.end());
  return parts;
}

Parts carve(ScratchCarver& carver, std::uint32_t n, std::uint32_t m) {
  Parts parts = carveAllButProduct(carver, n, m);
  carver.take<double>(ProductScratch::valueCount(n, m));
  return parts;
}

Scratch scratchOf(const Parts& parts, std::uint32_t n, std::uint32_t m) {
  const ProductScratch product(n, m, parts.productValues, parts.productPointers, parts.panelCopy);
  Scratch scratch{parts.p,          parts.y,       parts.panelCopy,
                  parts.columnBound, parts.factors, StepScratch{parts.panelCopy, product.scaleRows},
                  product};
  for (std::uint32_t i = 0; i <= m; i++) scratch.p[i] = i;
  return scratch;
}

}  // namespace

std::size_t scratchBytes(std::uint32_t n, std::uint32_t m) {
  assert(std::uint64_t{n} * n <= UINT32_MAX && std::uint64_t{n} * m <= UINT32_MAX);
  ScratchCarver measure(0);
  carve(measure, n, m);
  return measure.end() + kScratchAlignment - 1;
}

std::size_t scratchBytesWithoutProduct(std::uint32_t n, std::uint32_t m) {
  ScratchCarver measure(0);
  carveAllButProduct(measure, n, m);
  return measure.end() + kScratchAlignment - 1;
}

std::size_t productValuesBytes(std::uint32_t n, std::uint32_t m) {
  return lineAbove(ProductScratch::valueCount(n, m) * sizeof(double)) + kScratchAlignment - 1;
}

std::size_t singleUpdateBytes(std::uint32_t n) {
  return lineAbove(vectorStride(n) * sizeof(double)) + kScratchAlignment - 1;
}

double* singleUpdateVector(void* block) {
  return reinterpret_cast<double*>(lineAbove(reinterpret_cast<std::uintptr_t>(block)));
}

Scratch layOutScratch(void* block, std::uint32_t n, std::uint32_t m) {
  ScratchCarver carver(lineAbove(reinterpret_cast<std::uintptr_t>(block)));
  return scratchOf(carve(carver, n, m), n, m);
}

Scratch layOutScratchWithoutProduct(void* block, std::uint32_t n, std::uint32_t m) {
  ScratchCarver carver(lineAbove(reinterpret_cast<std::uintptr_t>(block)));
  return scratchOf(carveAllButProduct(carver, n, m), n, m);
}

void placeProductValues(Scratch& scratch, void* values, std::uint32_t n, std::uint32_t m) {
  double* start = reinterpret_cast<double*>(lineAbove(reinterpret_cast<std::uintptr_t>(values)));
  scratch.product = ProductScratch(n, m, start, scratch.product.scaleRows, scratch.panelCopy);
}

}  // namespace sm_kernel
