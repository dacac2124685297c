// The interface module sherman_morrison for C++ callers of the by-reference
// entry, named after its Fortran twin SM_MaponiA3_mod.f90 ("_mod": the
// module of SM_MaponiA3). It declares what a caller of MaponiA3_f needs: the
// entry itself (from SM_MaponiA3.hpp) and the descriptor record through
// which each array is handed to it; it holds no code of its own.
#pragma once

#include <cstdint>

#include "SM_MaponiA3.hpp"

namespace sherman_morrison {

// One dimension of an array: its extent, the distance in bytes between
// neighbouring elements along it, and its lower bound.
struct DescriptorDimension {
  std::int64_t extent;
  std::int64_t sm;
  std::int64_t lower_bound;
};

// The record through which an array is passed. Only base_addr is read by the
// entry; every member before the dimensions is one 64-bit word.
template <int Rank>
struct DescriptorRecord {
  void* base_addr;
  std::int64_t elem_len;
  std::int64_t version;
  std::int64_t attribute;
  std::int64_t rank;
  std::int64_t type;
  std::int64_t reserved[3];
  DescriptorDimension dim[Rank];
};

// Codes of this descriptor definition. Nothing in the kernel reads them.
inline constexpr std::int64_t kDescriptorVersion = 1;
inline constexpr std::int64_t kAttributeAllocatable = 2;
inline constexpr std::int64_t kTypeInt32 = 1028;   // integer kind, 4 bytes
inline constexpr std::int64_t kTypeDouble = 2051;  // real kind, 8 bytes

static_assert(sizeof(DescriptorRecord<1>) == 12 * 8);
static_assert(sizeof(DescriptorRecord<2>) == 15 * 8);

}  // namespace sherman_morrison
