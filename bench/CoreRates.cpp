// What the machine itself gives a compute-bound batch: every thread runs the
// same arithmetic on values held in registers (no memory traffic, nothing
// shared), and the tool prints, for 1, 2, 4, 8 threads and all processors,
// the slowest and fastest thread's rate and their sum over the one-thread
// rate of the same round. The batched entry's speed-up cannot beat that sum
// for long; on a shared or virtual machine the one-thread rate moves from
// round to round, and with it every speed-up measured against it.
//
// Usage: core_rates [rounds]   (pin it as the batch benchmark is pinned)
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

constexpr long kSteps = 20'000'000;
constexpr int kChains = 16;  // independent chains, enough to fill the pipes

// Steps per second of one thread: kChains chains of a multiply and an add,
// each step depending on the last so that nothing folds away.
double threadRate(double& sink) {
  double chain[kChains];
  for (int k = 0; k < kChains; ++k) chain[k] = 1.0 + k;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < kSteps; ++i)
    for (int k = 0; k < kChains; ++k) chain[k] = chain[k] * 0.999999 + 1e-9;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (double c : chain) sink += c;
  return kSteps / seconds;
}

struct Round {
  double slowest, fastest, sum;
};

Round runRound(int threads) {
  std::vector<double> rates(threads);
  std::vector<double> sinks(threads);
#pragma omp parallel num_threads(threads)
  {
    const int t = omp_get_thread_num();
#pragma omp barrier
    rates[t] = threadRate(sinks[t]);
  }
  Round round{rates[0], rates[0], 0.0};
  for (double r : rates) {
    round.slowest = std::min(round.slowest, r);
    round.fastest = std::max(round.fastest, r);
    round.sum += r;
  }
  if (sinks[0] == 0.0) std::puts("");  // keeps the chains' results alive
  return round;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::set<int> counts = {1, 2, 4, 8, omp_get_num_procs()};
  std::vector<std::vector<double>> speedUps(counts.size());
  std::printf("round threads  slowest  fastest  (M steps/s per thread)  sum/one-thread\n");
  for (int r = 0; r < rounds; ++r) {
    double oneThread = 0.0;
    std::size_t column = 0;
    for (int threads : counts) {
      const Round round = runRound(threads);
      if (threads == 1) oneThread = round.sum;
      speedUps[column++].push_back(round.sum / oneThread);
      std::printf("%5d %7d %8.1f %8.1f %32.2f\n", r + 1, threads, round.slowest / 1e6,
                  round.fastest / 1e6, round.sum / oneThread);
    }
  }
  std::printf("medians over %d rounds:", rounds);
  std::size_t column = 0;
  for (int threads : counts) std::printf("  %d: %.2fx", threads, median(speedUps[column++]));
  std::printf("\n");
  return 0;
}
