// The batched entry on a population of walkers in steady state: 480
// walkers, n in {16, 32, 64, 128, 256, 512}, m in {1, 4, 16}, stepped again
// and again on 1, 2, 4, 8 threads and all processors, beside the loop a
// user writes around the workspace entry and a parallel copy of the same
// bytes (BatchSteadyWalkers.hpp). Prints the table and the target lines,
// and with --steady_out=FILE the data.
//
// Usage: batch_steady_benchmarks [--rounds=R] [--orders=16,32,...]
//          [--updates=1,4,...] [--threads=1,8,...] [--steady_out=FILE]
//
// The run is R rounds (7 by default); each round measures every case once,
// the cases in a random order, and the batch and the user's loop of the
// same n, m and thread count one right after the other (in a random order
// of the two), so that a slow spell of the shared machine falls on both:
// their ratio is taken within each round, and its median over the rounds
// is what the target lines compare. Throughputs are medians over the
// rounds. A measurement steps the population for a quarter of a series
// first, so that it starts in the steady state, then times whole series
// until some tens of milliseconds have passed.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BatchSteadySummary.hpp"
#include "BatchSteadyWalkers.hpp"
#include "Blas.hpp"
#include "Problem.hpp"

namespace {

using bench::SteadyKey;
using bench::SteadyKind;
using Clock = std::chrono::steady_clock;

// Idle threads of either side spin before they sleep: OpenMP's for some
// milliseconds after a region (about 9 ms here), the batch's for 1 ms.
// Measured one after the other, a case would share the processors with
// the spinning threads of the case before it, which a program using only
// one of them does not have; each measurement starts after they sleep.
constexpr std::chrono::milliseconds kSettle{20};
constexpr std::chrono::milliseconds kLeastTimed{30};

struct Options {
  int rounds = 7;
  std::vector<std::uint32_t> orders = {16, 32, 64, 128, 256, 512};
  std::vector<std::uint32_t> updateCounts = {1, 4, 16};
  std::vector<int> threadCounts;
  std::string dataPath;
};

template <class Number>
bool parseList(const std::string& text, std::vector<Number>& into) {
  into.clear();
  std::stringstream items(text);
  for (std::string item; std::getline(items, item, ',');) {
    char* end = nullptr;
    const long value = std::strtol(item.c_str(), &end, 10);
    if (end == item.c_str() || *end != '\0' || value < 1) return false;
    into.push_back(static_cast<Number>(value));
  }
  return !into.empty();
}

bool parseOptions(int argc, char** argv, Options& options) {
  const std::set<int> counts = {1, 2, 4, 8, omp_get_num_procs()};
  options.threadCounts.assign(counts.begin(), counts.end());
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&](const char* flag) -> const char* {
      const std::string prefix = std::string("--") + flag + "=";
      return argument.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
    };
    std::vector<int> rounds;
    bool parsed = false;
    if (const char* text = value("rounds")) {
      parsed = parseList(text, rounds) && rounds.size() == 1;
      if (parsed) options.rounds = rounds[0];
    } else if (const char* text = value("orders")) {
      parsed = parseList(text, options.orders);
    } else if (const char* text = value("updates")) {
      parsed = parseList(text, options.updateCounts);
    } else if (const char* text = value("threads")) {
      parsed = parseList(text, options.threadCounts);
    } else if (const char* text = value("steady_out")) {
      options.dataPath = text;
      parsed = true;
    }
    if (!parsed) {
      std::cerr << "unknown or malformed argument: " << argument << "\n";
      return false;
    }
  }
  return true;
}

// Steps in a timed series: 2^27 / (walkers n^2 (m + 1)), some tens of
// milliseconds on one thread, and at least one step.
std::uint32_t stepsFor(std::uint32_t n, std::uint32_t m) {
  const double work = static_cast<double>(n) * n * (m + 1) * bench::kSteadyWalkers;
  const double steps = (1 << 24) * 8.0 / work;
  return steps < 1 ? 1 : static_cast<std::uint32_t>(steps);
}

// Walker updates per second of one measurement, or a negative value if an
// update did not succeed.
double measure(bench::SteadySteps& steps, SteadyKind kind, int threads, std::uint32_t series) {
  std::this_thread::sleep_for(kSettle);
  if (!steps.run(kind, threads, series < 4 ? 1 : series / 4)) return -1.0;
  std::uint32_t timedSeries = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point end;
  do {
    if (!steps.run(kind, threads, series)) return -1.0;
    ++timedSeries;
    end = Clock::now();
  } while (end - start < kLeastTimed);
  const double updates = 2.0 * bench::kSteadyWalkers * series * timedSeries;
  return updates / std::chrono::duration<double>(end - start).count();
}

// One (n, m, threads): the batch and the user's loop, or the copy (m = 0).
struct Case {
  std::uint32_t n, m;
  int threads;
};

std::vector<Case> casesOf(const Options& options) {
  std::vector<Case> cases;
  for (std::uint32_t n : options.orders)
    for (int threads : options.threadCounts) {
      for (std::uint32_t m : options.updateCounts) cases.push_back({n, m, threads});
      cases.push_back({n, 0, threads});
    }
  return cases;
}

// The copy's series as long as the m = 1 one: its bytes do not depend on m.
bench::SteadySteps stepsOf(const Case& c) {
  return bench::SteadySteps(bench::populationFor(c.n), bench::problemFor(c.n, c.m == 0 ? 1 : c.m));
}

bool measureRound(const Case& c, bench::SteadySummary& summary, std::mt19937& random) {
  bench::SteadySteps steps = stepsOf(c);
  const std::uint32_t series = stepsFor(c.n, c.m == 0 ? 1 : c.m);
  if (c.m == 0) {
    summary.record({SteadyKind::Copy, c.n, 0, c.threads}, measure(steps, SteadyKind::Copy, c.threads, series));
    return true;
  }
  SteadyKind order[] = {SteadyKind::Batch, SteadyKind::UserLoop};
  if (random() % 2) std::swap(order[0], order[1]);
  double rates[2];
  for (int k = 0; k < 2; ++k) {
    rates[k] = measure(steps, order[k], c.threads, series);
    if (rates[k] < 0) return false;
  }
  const double batch = order[0] == SteadyKind::Batch ? rates[0] : rates[1];
  const double loop = order[0] == SteadyKind::Batch ? rates[1] : rates[0];
  summary.record({SteadyKind::Batch, c.n, c.m, c.threads}, batch);
  summary.record({SteadyKind::UserLoop, c.n, c.m, c.threads}, loop);
  summary.recordRatio(c.n, c.m, c.threads, batch / loop);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;
  // OpenBLAS, which makes the cases' inputs, on the calling thread only: its
  // own threads spin (yielding) after every call it shares out, and would
  // take processors from whichever case runs next.
  openblas_set_num_threads(1);
  std::cout << bench::kSteadyWalkers << " walkers; " << omp_get_num_procs() << " processors; "
            << options.rounds << " rounds\n";
  std::vector<Case> cases = casesOf(options);
  for (const Case& c : cases)
    if (c.m != 0 && !stepsOf(c).batchMatches(c.threads)) {
      std::cerr << "n=" << c.n << " m=" << c.m << " threads=" << c.threads
                << ": a walker's result differs from MaponiA3's\n";
      return 1;
    }
  bench::SteadySummary summary;
  std::mt19937 random(2026);
  for (int round = 0; round < options.rounds; ++round) {
    std::shuffle(cases.begin(), cases.end(), random);
    for (const Case& c : cases)
      if (!measureRound(c, summary, random)) {
        std::cerr << "n=" << c.n << " m=" << c.m << " threads=" << c.threads
                  << ": an update did not succeed\n";
        return 1;
      }
    std::cerr << "round " << round + 1 << " of " << options.rounds << " done\n";
  }
  summary.printTable(std::cout);
  summary.printTargets(std::cout);
  if (!options.dataPath.empty()) summary.writeData(options.dataPath);
  return 0;
}
