// The C header, the C++ interface unit and the C++ face of the checked entry
// in one translation unit: the two declarations of each entry must be the
// same function, and a C record must have the layout of the C++ record of
// the same rank, member by member, so that C and C++ callers hand the entry
// the same bytes.
#include <sherman_morrison.h>

#include <cstddef>
#include <type_traits>

#include "SM_MaponiA3_mod.hpp"
#include "sherman_morrison.hpp"

namespace {

using sherman_morrison::DescriptorDimension;
using sherman_morrison::DescriptorRecord;

static_assert(std::is_same_v<decltype(&MaponiA3),
                             void (*)(double*, std::uint32_t, std::uint32_t, const double*,
                                      const std::uint32_t*)>);
static_assert(std::is_same_v<decltype(&MaponiA3_f),
                             void (*)(const void*, const std::uint32_t*, const std::uint32_t*,
                                      const void*, const void*)>);

static_assert(sizeof(SM_DescriptorDimension) == sizeof(DescriptorDimension));
static_assert(offsetof(SM_DescriptorDimension, extent) == offsetof(DescriptorDimension, extent));
static_assert(offsetof(SM_DescriptorDimension, sm) == offsetof(DescriptorDimension, sm));
static_assert(offsetof(SM_DescriptorDimension, lower_bound) ==
              offsetof(DescriptorDimension, lower_bound));

template <typename C, int Rank>
constexpr bool sameLayout() {
  using Cxx = DescriptorRecord<Rank>;
  return sizeof(C) == sizeof(Cxx) && offsetof(C, base_addr) == 0 &&
         offsetof(Cxx, base_addr) == 0 && offsetof(C, elem_len) == offsetof(Cxx, elem_len) &&
         offsetof(C, version) == offsetof(Cxx, version) &&
         offsetof(C, attribute) == offsetof(Cxx, attribute) &&
         offsetof(C, rank) == offsetof(Cxx, rank) && offsetof(C, type) == offsetof(Cxx, type) &&
         offsetof(C, reserved) == offsetof(Cxx, reserved) &&
         offsetof(C, dim) == offsetof(Cxx, dim) && sizeof(C::dim) == sizeof(Cxx::dim);
}
static_assert(sameLayout<SM_DescriptorRecord1, 1>());
static_assert(sameLayout<SM_DescriptorRecord2, 2>());

static_assert(SM_DESCRIPTOR_VERSION == sherman_morrison::kDescriptorVersion);
static_assert(SM_ATTRIBUTE_ALLOCATABLE == sherman_morrison::kAttributeAllocatable);
static_assert(SM_TYPE_INT32 == sherman_morrison::kTypeInt32);
static_assert(SM_TYPE_DOUBLE == sherman_morrison::kTypeDouble);

// The C++ face's statuses are the C entry's.
static_assert(static_cast<SM_Status>(sherman_morrison::Status::success) == SM_SUCCESS);
static_assert(static_cast<SM_Status>(sherman_morrison::Status::breakdown) == SM_BREAKDOWN);
static_assert(static_cast<SM_Status>(sherman_morrison::Status::invalidArgument) ==
              SM_INVALID_ARGUMENT);
static_assert(static_cast<SM_Status>(sherman_morrison::Status::outOfMemory) == SM_OUT_OF_MEMORY);

}  // namespace
