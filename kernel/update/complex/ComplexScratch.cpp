// The layout of one complex update's scratch in one block of bytes.
#include "ComplexScratch.hpp"

namespace sm_kernel {
namespace {

constexpr std::size_t kAlignment = 64;

// Hands out the parts one after the other, each rounded up to whole lines.
// Counting from address 0 it measures the block; both uses go through the
// same arrangement, so the size and the layout always agree.
class Carver {
 public:
  explicit Carver(std::uintptr_t start) : next_(start) {}

  template <typename T>
  T* take(std::size_t count) {
    T* part = reinterpret_cast<T*>(next_);
    next_ += (count * sizeof(T) + kAlignment - 1) / kAlignment * kAlignment;
    return part;
  }
  std::uintptr_t end() const { return next_; }

 private:
  std::uintptr_t next_;
};

ComplexScratch arrange(Carver& carver, std::uint32_t n, std::uint32_t m) {
  const std::size_t group = kComplexColumnsTogether;
  ComplexScratch s{};
  const std::uint32_t stride = complexVectorStride(n);
  s.y = ComplexVectors{carver.take<double>(std::size_t{2} * m * stride), stride};
  s.scales = carver.take<double>(2 * group * m);
  s.pivotValues = carver.take<double>(2 * group * m);
  s.factors = carver.take<ComplexFactor>(m);
  s.outRe = carver.take<double*>(m);
  s.outIm = carver.take<double*>(m);
  s.u = carver.take<const double*>(m);
  s.gRe = carver.take<const double*>(m);
  s.gIm = carver.take<const double*>(m);
  s.columns = carver.take<double*>(group);
  s.pivotRows = carver.take<std::uint32_t>(m);
  s.pivotSlot = carver.take<std::uint32_t>(m);
  s.p = carver.take<std::uint32_t>(std::size_t{m} + 1);
  return s;
}

}  // namespace

std::size_t complexScratchBytes(std::uint32_t n, std::uint32_t m) {
  Carver measure(0);
  arrange(measure, n, m);
  return measure.end() + kAlignment - 1;
}

ComplexScratch layOutComplexScratch(void* block, std::uint32_t n, std::uint32_t m) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
  Carver carver((address + kAlignment - 1) / kAlignment * kAlignment);
  ComplexScratch scratch = arrange(carver, n, m);
  for (std::uint32_t i = 0; i <= m; i++) scratch.p[i] = i;
  return scratch;
}

}  // namespace sm_kernel
