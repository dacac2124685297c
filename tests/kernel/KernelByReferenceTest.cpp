// The by-reference entry: counts by address, arrays by descriptor record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "KernelTestSupport.hpp"
#include "SM_MaponiA3_mod.hpp"

namespace {

using kernel_test::columnMajor;
using kernel_test::KernelCase;
using kernel_test::runKernel;
using kernel_test::sameBits;
using sherman_morrison::DescriptorRecord;

enum class RecordKind { AsDriverFillsThem, OtherMembersGarbage, PlainPointer };

// Shown by name in test names and wherever GoogleTest prints the parameter.
void PrintTo(RecordKind kind, std::ostream* os) {
  switch (kind) {
    case RecordKind::AsDriverFillsThem: *os << "AsDriverFillsThem"; return;
    case RecordKind::OtherMembersGarbage: *os << "OtherMembersGarbage"; return;
    case RecordKind::PlainPointer: *os << "PlainPointer"; return;
  }
}

// The arrays and counts as a by-reference caller holds them: signed 32-bit
// counts and column numbers.
struct CallerData {
  std::vector<double> S_inv, updates;
  std::vector<std::int32_t> index;
  std::int32_t dim, n_updates;

  explicit CallerData(const KernelCase& c)
      : S_inv(c.Slater_inv),
        updates(c.Updates),
        index(c.Updates_index.begin(), c.Updates_index.end()),
        dim(static_cast<std::int32_t>(c.n)),
        n_updates(static_cast<std::int32_t>(c.m)) {}
};

template <int Rank>
DescriptorRecord<Rank> garbageRecord() {
  DescriptorRecord<Rank> record;
  std::memset(&record, 0xa5, sizeof record);
  return record;
}

// A record with base_addr set and, unless the kind asks for garbage, every
// other member filled as the driver fills it (the reserved words stay unset).
template <int Rank>
DescriptorRecord<Rank> recordOf(RecordKind kind, void* base, std::int64_t elem_len,
                                std::int64_t type, const std::int64_t (&extent)[Rank],
                                const std::int64_t (&sm)[Rank]) {
  DescriptorRecord<Rank> record = garbageRecord<Rank>();
  record.base_addr = base;
  if (kind == RecordKind::OtherMembersGarbage) return record;
  record.elem_len = elem_len;
  record.version = sherman_morrison::kDescriptorVersion;
  record.attribute = sherman_morrison::kAttributeAllocatable;
  record.rank = Rank;
  record.type = type;
  for (int d = 0; d < Rank; ++d) record.dim[d] = {extent[d], sm[d], 1};
  return record;
}

// Calls MaponiA3_f with records of the given kind and checks that it changed
// none of them, nor the updates and their columns.
void callByReference(RecordKind kind, CallerData& data) {
  using sherman_morrison::kTypeDouble;
  using sherman_morrison::kTypeInt32;
  const std::int64_t n = data.dim, m = data.n_updates;
  auto S = recordOf<2>(kind, data.S_inv.data(), 8, kTypeDouble, {n, n}, {8, 8 * n});
  auto U = recordOf<2>(kind, data.updates.data(), 8, kTypeDouble, {n, m}, {8, 8 * n});
  auto I = recordOf<1>(kind, data.index.data(), 4, kTypeInt32, {m}, {4});
  void* plain[3] = {data.S_inv.data(), data.updates.data(), data.index.data()};
  const auto S_before = S;
  const auto U_before = U;
  const auto I_before = I;
  const auto updates_before = data.updates;
  const auto index_before = data.index;

  const auto* dim = reinterpret_cast<const std::uint32_t*>(&data.dim);
  const auto* n_updates = reinterpret_cast<const std::uint32_t*>(&data.n_updates);
  if (kind == RecordKind::PlainPointer)
    MaponiA3_f(&plain[0], dim, n_updates, &plain[1], &plain[2]);
  else
    MaponiA3_f(&S, dim, n_updates, &U, &I);

  EXPECT_EQ(std::memcmp(&S, &S_before, sizeof S), 0);
  EXPECT_EQ(std::memcmp(&U, &U_before, sizeof U), 0);
  EXPECT_EQ(std::memcmp(&I, &I_before, sizeof I), 0);
  EXPECT_EQ(plain[0], data.S_inv.data());
  EXPECT_EQ(data.updates, updates_before);
  EXPECT_EQ(data.index, index_before);
}

class KernelByReference : public ::testing::TestWithParam<RecordKind> {};

TEST_P(KernelByReference, BuiltInDataGivesUpdatedInverse) {
  CallerData data(kernel_test::builtInCase());
  callByReference(GetParam(), data);
  EXPECT_TRUE(sameBits(kernel_test::builtInResult(), data.S_inv));
}

TEST_P(KernelByReference, GivesSameBitsAsByValueEntry) {
  const KernelCase input{3, 3, columnMajor({{0.5, -1.25, 3}, {0.1, 2, -0.7}, {1e-3, 0, 4}}),
                         {0.3, -0.2, 1.1, 0.7, 0.9, -0.4, -1.3, 0.05, 0.6}, {3, 1, 2}};
  CallerData data(input);
  callByReference(GetParam(), data);
  EXPECT_TRUE(sameBits(runKernel(input), data.S_inv));
}

INSTANTIATE_TEST_SUITE_P(Records, KernelByReference,
                         ::testing::Values(RecordKind::AsDriverFillsThem,
                                           RecordKind::OtherMembersGarbage,
                                           RecordKind::PlainPointer),
                         ::testing::PrintToStringParamName());

}  // namespace
