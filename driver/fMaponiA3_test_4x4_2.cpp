// The test program's body: a fixed 4x4 matrix S, its exact inverse and two
// column updates. S and S_inv are written before and after the update, the
// new inverse coming from one call of the by-reference kernel entry.
#include "interface_test.hpp"

#include <cstdint>

#include "SM_MaponiA3_mod.hpp"
#include "diagnostics/Storage.hpp"
#include "units/Units.hpp"

namespace {

using sherman_morrison::DescriptorDimension;
using sherman_morrison::DescriptorRecord;

// The driver's own handle of an array: its storage and, per dimension, the
// extent, the distance in bytes between neighbours and the lower bound.
// Elements are reached through these bounds, so what the kernel call hands
// back is what the later steps use.
template <typename Element, int Rank>
struct ArrayHandle {
  Element* base_addr = nullptr;
  DescriptorDimension dim[Rank] = {};

  Element& operator()(std::int64_t i) const
    requires(Rank == 1)
  {
    return at(offset(0, i));
  }
  Element& operator()(std::int64_t i, std::int64_t j) const
    requires(Rank == 2)
  {
    return at(offset(0, i) + offset(1, j));
  }

 private:
  std::int64_t offset(int d, std::int64_t index) const {
    return (index - dim[d].lower_bound) * dim[d].sm;
  }
  Element& at(std::int64_t byteOffset) const {
    return *reinterpret_cast<Element*>(reinterpret_cast<char*>(base_addr) + byteOffset);
  }
};

using Matrix = ArrayHandle<double, 2>;
using IndexVector = ArrayHandle<std::int32_t, 1>;

constexpr std::int64_t kLowerBound = 1;

}  // namespace

// The helpers below are static rather than in the unnamed namespace, so that
// their link-level names, which tracebacks show cut to 17 characters, begin
// with the routine's own name.

// A count that is not positive gives an empty dimension.
static std::int64_t extentOf(std::int32_t count) { return count > 0 ? count : 0; }

static Matrix obtainMatrix(std::int32_t rows, std::int32_t columns) {
  constexpr std::int64_t length = sizeof(double);
  Matrix matrix;
  matrix.dim[0] = {extentOf(rows), length, kLowerBound};
  matrix.dim[1] = {extentOf(columns), length * extentOf(rows), kLowerBound};
  matrix.base_addr = static_cast<double*>(allocateArray({rows, columns}, sizeof(double)));
  return matrix;
}

static IndexVector obtainIndexVector(std::int32_t count) {
  IndexVector vector;
  vector.dim[0] = {extentOf(count), sizeof(std::int32_t), kLowerBound};
  vector.base_addr = static_cast<std::int32_t*>(allocateArray({count}, sizeof(std::int32_t)));
  return vector;
}

// The built-in data set, row by row.
constexpr double kSlater[4][4] = {
    {1, 0, 1, -1}, {0, 1, 1, 0}, {-1, 0, -1, 0}, {1, 1, 1, 1}};
constexpr double kSlaterInverse[4][4] = {
    {1, -1, 1, 1}, {1, 0, 2, 1}, {-1, 1, -2, -1}, {-1, 0, -1, 0}};
constexpr double kUpdates[4][2] = {{0, 0}, {-2, -1}, {0, 0}, {0, 0}};
constexpr std::int32_t kUpdatesIndex[2] = {2, 4};

template <int Rows, int Columns>
static void fill(const Matrix& matrix, const double (&values)[Rows][Columns]) {
  for (int i = 1; i <= Rows; ++i)
    for (int j = 1; j <= Columns; ++j) matrix(i, j) = values[i - 1][j - 1];
}

// Writes M on unit a and N on unit b, element by element in strict
// alternation, one record per row.
static void writePair(int unitA, const char* fileA, const Matrix& M, int unitB, const char* fileB,
               const Matrix& N, std::int32_t dim) {
  openUnit(unitA, fileA);
  openUnit(unitB, fileB);
  for (std::int32_t i = 1; i <= dim; ++i) {
    for (std::int32_t j = 1; j <= dim; ++j) {
      writeField(unitA, M(i, j));
      writeField(unitB, N(i, j));
    }
    endRecord(unitA);
    endRecord(unitB);
  }
  closeUnit(unitA);
  closeUnit(unitB);
}

// Adds update vector i to column Updates_index(i) of S.
static void applyUpdates(const Matrix& S, const Matrix& Updates, const IndexVector& Updates_index,
                  std::int32_t dim, std::int32_t n_updates) {
  for (std::int32_t i = 1; i <= n_updates; ++i) {
    for (std::int32_t j = 1; j <= dim; ++j) {
      const std::int32_t col = Updates_index(i);
      S(j, col) = S(j, col) + Updates(j, i);
    }
  }
}

// Builds the record member by member; the three words of the implementation
// after `type` are left unset.
template <typename Element, int Rank>
static void describe(const ArrayHandle<Element, Rank>& array, std::int64_t type,
              DescriptorRecord<Rank>& record) {
  record.base_addr = array.base_addr;
  record.elem_len = sizeof(Element);
  record.version = sherman_morrison::kDescriptorVersion;
  record.attribute = sherman_morrison::kAttributeAllocatable;
  record.rank = Rank;
  record.type = type;
  for (int d = 0; d < Rank; ++d) {
    record.dim[d].extent = array.dim[d].extent;
    record.dim[d].sm = array.dim[d].sm;
    record.dim[d].lower_bound = array.dim[d].lower_bound;
  }
}

// The records pass both ways: the handle takes back storage and bounds.
template <typename Element, int Rank>
static void takeBack(const DescriptorRecord<Rank>& record, ArrayHandle<Element, Rank>& array) {
  array.base_addr = static_cast<Element*>(record.base_addr);
  for (int d = 0; d < Rank; ++d) {
    array.dim[d].extent = record.dim[d].extent;
    array.dim[d].sm = record.dim[d].sm;
    array.dim[d].lower_bound = record.dim[d].lower_bound;
  }
}

static void callKernel(Matrix& S_inv, std::int32_t& dim, std::int32_t& n_updates, Matrix& Updates,
                IndexVector& Updates_index) {
  DescriptorRecord<2> S_inv_record;
  DescriptorRecord<2> Updates_record;
  DescriptorRecord<1> Updates_index_record;
  describe(S_inv, sherman_morrison::kTypeDouble, S_inv_record);
  describe(Updates, sherman_morrison::kTypeDouble, Updates_record);
  describe(Updates_index, sherman_morrison::kTypeInt32, Updates_index_record);

  // The counts are passed by address and read as unsigned by the entry.
  MaponiA3_f(&S_inv_record, reinterpret_cast<const std::uint32_t*>(&dim),
             reinterpret_cast<const std::uint32_t*>(&n_updates), &Updates_record,
             &Updates_index_record);

  takeBack(S_inv_record, S_inv);
  takeBack(Updates_record, Updates);
  takeBack(Updates_index_record, Updates_index);
}

extern "C" void interface_test() {
  std::int32_t dim = 4;
  std::int32_t n_updates = 2;

  Matrix S = obtainMatrix(dim, dim);
  Matrix S_inv = obtainMatrix(dim, dim);
  Matrix Updates = obtainMatrix(dim, n_updates);
  IndexVector Updates_index = obtainIndexVector(n_updates);

  fill(S, kSlater);
  fill(S_inv, kSlaterInverse);
  fill(Updates, kUpdates);
  for (std::int32_t i = 1; i <= n_updates; ++i) Updates_index(i) = kUpdatesIndex[i - 1];

  writePair(2000, "Slater_old.dat", S, 3000, "Slater_old_inv.dat", S_inv, dim);
  applyUpdates(S, Updates, Updates_index, dim, n_updates);
  callKernel(S_inv, dim, n_updates, Updates, Updates_index);
  writePair(4000, "Slater.dat", S, 5000, "Slater_inv.dat", S_inv, dim);

  releaseArray(Updates_index.base_addr);
  releaseArray(S.base_addr);
  releaseArray(Updates.base_addr);
  releaseArray(S_inv.base_addr);
}
