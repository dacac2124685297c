// All the scratch of one update, laid out in one block of bytes: the block
// that MaponiA3 and SM_update obtain with one request, or the caller's
// workspace of SM_updateInWorkspace. Small calls pay for one request, or
// none, instead of one per array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ColumnFactors.hpp"
#include "PivotSteps.hpp"
#include "ScratchCarver.hpp"

namespace sm_kernel {

// The bytes a block for order n and m updates must hold, at whatever
// alignment it starts: the parts, each rounded up to whole lines, and room
// to move the start to a line boundary. Requires n * n and n * m to fit in
// 32 bits, which keeps the count far below SIZE_MAX.
std::size_t scratchBytes(std::uint32_t n, std::uint32_t m);

// The parts, as the stages take them. Only p holds values when the block is
// laid out (0, 1, .. m: the pivot steps read it first); every other part is
// written before it is read.
struct Scratch {
  std::uint32_t* p;       // m + 1: the order of the updates
  double* y;              // m * vectorStride(n): the vectors of UpdateVectors
  double* panelCopy;      // panelCopySize(n) if copiesPanels(m), else none: stage 1's copy of a panel;
                          // the same room holds stage 2's components and stage 3's pivot coefficients
  double* columnBound;    // n: a bound on the magnitudes in each column of S^-1
  Factor* factors;        // m
  StepScratch pivotSteps; // in the rooms of panelCopy and of product's pointers
  ProductScratch product;
};

// Lays out the scratch for order n and m updates in `block`, which holds
// scratchBytes(n, m) bytes at any alignment.
Scratch layOutScratch(void* block, std::uint32_t n, std::uint32_t m);

// The small orders' route (SmallOrder.hpp) does without the values of stage
// 3's product, which end the whole layout: a block of
// scratchBytesWithoutProduct(n, m) bytes holds every other part, laid out
// as in the whole block, and product's values stay unplaced; a call that
// falls back on the general stage 3 places them in a block of
// productValuesBytes(n, m) bytes. So a small order asks for a few KiB
// where the whole block takes tens (35 KiB at n = 64).
std::size_t scratchBytesWithoutProduct(std::uint32_t n, std::uint32_t m);
std::size_t productValuesBytes(std::uint32_t n, std::uint32_t m);
Scratch layOutScratchWithoutProduct(void* block, std::uint32_t n, std::uint32_t m);
void placeProductValues(Scratch& scratch, void* values, std::uint32_t n, std::uint32_t m);

// One update's own route (SingleUpdate.hpp) needs its vector alone, which
// starts the block in the whole layout as well: the bytes a block for just
// that vector must hold at any alignment, and where the vector lies in a
// block of either size. A call of that route thus lays out nothing more
// unless it falls back on the general stages.
std::size_t singleUpdateBytes(std::uint32_t n);
double* singleUpdateVector(void* block);

}  // namespace sm_kernel
