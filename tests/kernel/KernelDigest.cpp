// Prints one line per update problem: its sizes and kind, the status, and a
// digest of every bit the kernel gave back (the inverse, the determinant
// ratio, the failure). Two builds of the library that print the same lines
// gave the same bits: the test of the clang build compares its lines with
// the GCC build's, on every vector build. The sizes reach every route (the
// single update on both sides of its largest order, the small orders, the
// pivot steps on components and level by level, the factors one, two or a
// block at a time); the kinds add infinities, NaNs, break-downs and a
// threshold. A NaN counts as one value whatever its sign and payload, as in
// the differential tests.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "sherman_morrison.h"

namespace {

struct Digest {
  std::uint64_t state = 1469598103934665603u;  // FNV-1a, 64 bits
  void add(std::uint64_t word) {
    for (int byte = 0; byte < 8; byte++) state = (state ^ ((word >> (8 * byte)) & 0xff)) * 1099511628211u;
  }
  void add(double value) { add(std::isnan(value) ? 0x7ff8000000000000u : std::bit_cast<std::uint64_t>(value)); }
};

enum class Kind { Clean, Specials, ZeroDenominator, Threshold };
const char* const kKindNames[] = {"clean", "specials", "zero-denominator", "threshold"};

std::uint64_t digestOf(std::uint32_t n, std::uint32_t m, Kind kind, std::uint64_t seed, int* status) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> spread(-1.0, 1.0);
  const std::uint32_t ld = n + static_cast<std::uint32_t>(seed % 3);
  std::vector<double> inverse(std::size_t{ld} * n), updates(std::size_t{ld} * m);
  for (double& x : inverse) x = spread(random);
  for (std::uint32_t i = 0; i < n; i++) inverse[i * ld + i] += 2.0;  // away from singular
  for (double& x : updates) x = spread(random);
  std::vector<std::uint32_t> columns(m);
  for (std::uint32_t k = 0; k < m; k++) columns[k] = 1 + (k * 7 + static_cast<std::uint32_t>(seed)) % n;
  double threshold = 0.0;
  if (kind == Kind::Specials) {
    const double specials[] = {INFINITY, -INFINITY, NAN, 1e308, -0.0};
    for (int t = 0; t < 3; t++) {
      std::vector<double>& where = t % 2 ? updates : inverse;
      where[random() % where.size()] = specials[random() % 5];
    }
  } else if (kind == Kind::ZeroDenominator) {  // the last update cancels its column
    for (std::uint32_t i = 0; i < n; i++)
      for (std::uint32_t j = 0; j < n; j++) inverse[j * ld + i] = i == j ? 1.0 : 0.0;
    for (std::uint32_t i = 0; i < n; i++) updates[(m - 1) * std::size_t{ld} + i] = 0.0;
    updates[(m - 1) * std::size_t{ld} + columns[m - 1] - 1] = -1.0;
  } else if (kind == Kind::Threshold) {
    threshold = 0.5;
  }
  SM_DeterminantRatio ratio{};
  SM_Failure failure{};
  *status = SM_update(inverse.data(), ld, n, m, updates.data(), ld, columns.data(), threshold, &ratio,
                      &failure);
  Digest digest;
  for (const double x : inverse) digest.add(x);
  digest.add(ratio.value);
  digest.add(ratio.log_magnitude);
  digest.add(ratio.significand);
  digest.add(static_cast<std::uint64_t>(ratio.exponent));
  digest.add(static_cast<std::uint64_t>(failure.argument));
  digest.add(std::uint64_t{failure.update});
  digest.add(failure.denominator);
  return digest.state;
}

}  // namespace

int main() {
  const std::uint32_t orders[] = {1, 2, 3, 4, 5, 8, 9, 16, 17, 31, 33, 64, 100, 129, 200, 257};
  const std::uint32_t counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 13, 16, 33, 64};
  std::uint64_t seed = 1;
  for (const std::uint32_t n : orders) {
    for (const std::uint32_t m : counts) {
      if (m > n) continue;
      for (int kind = 0; kind < 4; kind++, seed++) {
        int status = 0;
        const std::uint64_t digest = digestOf(n, m, static_cast<Kind>(kind), seed, &status);
        std::printf("n %u m %u %s: status %d, digest %016llx\n", n, m, kKindNames[kind], status,
                    static_cast<unsigned long long>(digest));
      }
    }
  }
  for (const std::uint32_t n : {2048u, 2049u}) {  // the single update's largest order, and past it
    int status = 0;
    const std::uint64_t digest = digestOf(n, 1, Kind::Clean, seed++, &status);
    std::printf("n %u m 1 clean: status %d, digest %016llx\n", n, status,
                static_cast<unsigned long long>(digest));
  }
  return 0;
}
