// The pass of the tiniest orders over a lane type L (see VectorStepsLoops.hpp,
// which includes it for each build): S^-1 u_k, the pivot steps, the factors
// and the rank-one passes over S^-1 in one function of order N, every vector
// N values padded to whole registers in the caller's scratch, every loop
// over them unrolled. Like the other loops, nothing here is an inline
// function shared between the builds: each is a template over L, and the
// rule of a break-down is written out rather than called.
//
// Each operation is the one the general stages perform on the same element,
// in the same order (the update layer's TinyOrder.cpp says why that gives
// their bits); the rows past N of a padded vector take part in no result,
// no choice and no check.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "TinyOrderSteps.hpp"

namespace sm_kernel::loops {

template <class L, std::uint32_t N>
struct TinyOrder {
  using V = typename L::V;
  static constexpr std::uint32_t W = L::kWidth;
  static constexpr std::uint32_t Q = (N + W - 1) / W;  // registers a vector
  static constexpr std::uint32_t P = Q * W;            // values a vector
  static constexpr std::uint32_t Whole = N / W;        // registers wholly within a column
  static constexpr std::uint32_t M = kTinyOrderRoom;
  // Whether a column of S^-1 fills no whole registers: it is then copied
  // into padded columns in the scratch, and read where it stands otherwise.
  static constexpr bool kPadded = N % W != 0;

  // The pass's scratch, laid out in the problem's block (see
  // tinyOrderScratchBytes): the update k's vector at y + (k - 1) * P, later
  // its factor's g; S^-1 at inverse + j * P, its rows past N +0.0, where
  // kPadded; p[0 .. m] as choosePivotsAndCarry keeps it; c_k - 1 in
  // column[k - 1].
  struct State {
    double* y;
    double* inverse;
    std::uint32_t* p;
    std::uint32_t* column;

    State(const TinyProblem& problem) {
      const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(problem.scratch);
      y = reinterpret_cast<double*>((start + 63) / 64 * 64);
      inverse = y + problem.m * P;
      p = reinterpret_cast<std::uint32_t*>(inverse + (kPadded ? N * P : 0));
      column = p + problem.m + 1;
    }

    double* of(std::uint32_t k) { return y + (k - 1) * P; }
    double denominator(std::uint32_t k) { return of(k)[column[k - 1]] + 1.0; }
  };
  static_assert(P <= (N + 7) / 8 * 8, "tinyOrderScratchBytes has room for every build's vectors");

  // All bits set in the rows below N of register q, none past them.
  static V realRows(std::uint32_t q) {
    const V row = L::add(L::rowNumbers(), L::broadcast(static_cast<double>(q * W)));
    return L::withinMask(row, L::broadcast(static_cast<double>(N - 1)));
  }

  // The rows past N cleared, where register q has such rows.
  static V onlyReal(V x, std::uint32_t q) {
    if constexpr (N % W == 0) return x;
    return q + 1 == Q ? L::bitAnd(x, realRows(q)) : x;
  }

  // Column j of S^-1 in whole registers, rows past N +0.0.
  static const double* columnOf(const TinyProblem& problem, const State& state, std::uint32_t j) {
    if constexpr (kPadded) return state.inverse + j * P;
    return problem.Slater_inv + j * problem.Slater_inv_ld;
  }

  // The largest magnitude of S^-1, a bound wherever it is finite (a NaN may
  // be passed over), where it needs no copy. Each register row and each
  // parity of j keeps a maximum of its own: one maximum through every
  // register was a chain of N * Q dependent steps, the longest of the pass
  // at n = 16 with four doubles a register. Where every element is finite
  // the order of the comparisons does not change the largest one.
  static double largestOfInverse(const TinyProblem& problem) {
    V most[2][Q];
#pragma GCC unroll 16
    for (std::uint32_t q = 0; q < Q; q++) most[0][q] = most[1][q] = L::zero();
#pragma GCC unroll 16
    for (std::uint32_t j = 0; j < N; j++) {
      const double* a = problem.Slater_inv + j * problem.Slater_inv_ld;
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Q; q++)
        most[j % 2][q] = L::max(L::magnitude(L::load(a + q * W)), most[j % 2][q]);
    }
    V all = L::zero();
#pragma GCC unroll 16
    for (std::uint32_t q = 0; q < Q; q++) all = L::max(L::max(most[0][q], most[1][q]), all);
    return L::largestOf(all);
  }

  // S^-1 into state.inverse; returns its largest magnitude, as
  // largestOfInverse does.
  static double copyInverse(const TinyProblem& problem, State& state) {
    V most = L::zero();
    double tailMost = 0.0;
    for (std::uint32_t j = 0; j < N; j++) {
      const double* from = problem.Slater_inv + j * problem.Slater_inv_ld;
      double* to = state.inverse + j * P;
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Whole; q++) {
        const V a = L::load(from + q * W);
        L::store(to + q * W, a);
        most = L::max(L::magnitude(a), most);
      }
#pragma GCC unroll 16
      for (std::uint32_t i = Whole * W; i < P; i++) {
        to[i] = i < N ? from[i] : 0.0;
        const double magnitude = __builtin_fabs(to[i]);
        tailMost = magnitude > tailMost ? magnitude : tailMost;
      }
    }
    const double wholeMost = Whole > 0 ? L::largestOf(most) : 0.0;
    return tailMost > wholeMost ? tailMost : wholeMost;
  }

  // y_{0,k} = sum over j ascending, from +0.0, of S^-1(., j) * u_k[j].
  static void multiplyInverse(const TinyProblem& problem, State& state) {
    for (std::uint32_t k = 0; k < problem.m; k++) {
      const double* u = problem.Updates + k * problem.Updates_ld;
      V sum[Q];
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Q; q++) sum[q] = L::zero();
      for (std::uint32_t j = 0; j < N; j++) {
        const V b = L::broadcast(u[j]);
        const double* a = columnOf(problem, state, j);
#pragma GCC unroll 16
        for (std::uint32_t q = 0; q < Q; q++)
          sum[q] = L::add(sum[q], L::mul(L::load(a + q * W), b));
      }
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Q; q++) L::store(state.of(k + 1) + q * W, sum[q]);
    }
  }

  // breaksDown's rule (PivotSteps.hpp).
  static bool brokeDown(double beta, double threshold) {
    return beta == 0.0 || (beta < 0.0 ? -beta : beta) < threshold;
  }

  // The search of one step over positions l .. m: from +0.0, strictly
  // greater, so the lowest position wins a tie and a NaN never wins. The
  // positions in two halves, each searched as the whole would be, and the
  // second half's choice taken only where strictly greater than the
  // first's: the same position, with a chain of comparisons half as long.
  static std::uint32_t largestDenominator(std::uint32_t l, std::uint32_t m, State& state) {
    const std::uint32_t* p = state.p;
    const std::uint32_t middle = l + (m + 2 - l) / 2;  // the first half the longer
    double largest[2] = {0.0, 0.0};
    std::uint32_t chosen[2] = {l, middle};
    for (std::uint32_t j = l; j < middle; j++) {
#pragma GCC unroll 2
      for (std::uint32_t half = 0; half < 2; half++) {
        const std::uint32_t position = half == 0 ? j : j - l + middle;
        if (position > m) continue;
        const double magnitude = __builtin_fabs(state.denominator(p[position]));
        const bool greater = magnitude > largest[half];
        largest[half] = greater ? magnitude : largest[half];
        chosen[half] = greater ? position : chosen[half];
      }
    }
    return largest[1] > largest[0] ? chosen[1] : chosen[0];
  }

  // The steps l = 1 .. m-1 level by level, as choosePivotsAndCarry takes
  // them: returns 0, or the step whose chosen denominator broke down.
  static std::uint32_t takePivotSteps(std::uint32_t m, double threshold, State& state) {
    std::uint32_t* p = state.p;
    for (std::uint32_t l = 1; l < m; l++) {
      const std::uint32_t lbar = largestDenominator(l, m, state);
      const std::uint32_t chosenUpdate = p[lbar];
      p[lbar] = p[l];
      p[l] = chosenUpdate;
      const double beta = state.denominator(chosenUpdate);
      if (brokeDown(beta, threshold)) return l;
      const std::uint32_t c = state.column[chosenUpdate - 1];
      const double* chosen = state.of(chosenUpdate);
      for (std::uint32_t k = l + 1; k <= m; k++) {
        double* v = state.of(p[k]);
        const V alpha = L::broadcast(v[c] / beta);
#pragma GCC unroll 16
        for (std::uint32_t q = 0; q < Q; q++)
          L::store(v + q * W, L::sub(L::load(v + q * W), L::mul(alpha, L::load(chosen + q * W))));
      }
    }
    return 0;
  }

  // Factor l's g in place of its vector, as prepareFactors sets up a clean
  // factor (divideFactorColumn's lanes), for l = 0 .. m-1; its denominator
  // into result, its growth into `growth`. Returns false where a factor is
  // not clean, or (with more than one) not finite.
  static bool prepareFactors(std::uint32_t m, State& state, TinyResult& result, double& growth) {
    const V one = L::broadcast(1.0), finiteLimit = L::broadcast(DBL_MAX);
    for (std::uint32_t l = 0; l < m; l++) {
      const std::uint32_t k = state.p[l + 1], c = state.column[k - 1];
      double* v = state.of(k);
      const double beta = v[c] + 1.0;
      if (!(beta != 0.0 && beta == beta)) return false;
      V within = L::allOnes();
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Q; q++)
        within = L::bitAnd(within, L::withinMask(onlyReal(L::load(v + q * W), q), finiteLimit));
      if (!L::allSet(within)) return false;
      const V b = L::broadcast(beta), cv = L::broadcast(static_cast<double>(c));
      V largest = L::zero();
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Q; q++) {
        const V row = L::add(L::rowNumbers(), L::broadcast(static_cast<double>(q * W)));
        const V indicator = L::bitAnd(L::equalMask(row, cv), one);
        const V g = L::sub(indicator, L::div(L::mul(one, L::load(v + q * W)), b));
        L::store(v + q * W, g);
        largest = L::max(largest, L::magnitude(onlyReal(g, q)));
      }
      const double most = L::largestOf(largest);
      if (m > 1 && !(most <= DBL_MAX)) return false;
      result.denominators[l] = beta;
      growth = growth * (1.0 + most);
    }
    return true;
  }

  // The rank-one passes on each column x of S^-1: 0.0 + x, then for each
  // factor, with s = x[c] as it is then, x[i] + g[i] * s off row c and
  // 0.0 + g[c] * s in it. Row c is cleared as x - x, which is +0.0 for a
  // finite x (and every x is finite before every factor: the bound that
  // lets the pass run says so), and every other row is x - 0.0, x itself:
  // a store of row c alone would make the next wide load of x wait until
  // the store completes. Columns j0 .. j0 + G - 1 side by side: each
  // factor's step on a column waits on the step before, and G columns give
  // the processor G steps that wait on nothing between them.
  template <std::uint32_t G>
  static void applyFactorsToGroup(const TinyProblem& problem, State& state, std::uint32_t j0) {
    alignas(64) double x[G][P];
#pragma GCC unroll 4
    for (std::uint32_t r = 0; r < G; r++)
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Q; q++)
        L::store(x[r] + q * W,
                 L::add(L::zero(), L::load(columnOf(problem, state, j0 + r) + q * W)));
    for (std::uint32_t l = 0; l < problem.m; l++) {
      const std::uint32_t k = state.p[l + 1], c = state.column[k - 1];
      const double* g = state.of(k);
      const V cv = L::broadcast(static_cast<double>(c));
#pragma GCC unroll 4
      for (std::uint32_t r = 0; r < G; r++) {
        const V s = L::broadcast(x[r][c]);
#pragma GCC unroll 16
        for (std::uint32_t q = 0; q < Q; q++) {
          const V row = L::add(L::rowNumbers(), L::broadcast(static_cast<double>(q * W)));
          const V value = L::load(x[r] + q * W);
          const V kept = L::sub(value, L::bitAnd(value, L::equalMask(row, cv)));
          L::store(x[r] + q * W, L::add(kept, L::mul(L::load(g + q * W), s)));
        }
      }
    }
#pragma GCC unroll 4
    for (std::uint32_t r = 0; r < G; r++) {
      double* to = problem.Slater_inv + (j0 + r) * problem.Slater_inv_ld;
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Whole; q++) L::store(to + q * W, L::load(x[r] + q * W));
#pragma GCC unroll 16
      for (std::uint32_t i = Whole * W; i < N; i++) to[i] = x[r][i];
    }
  }

  // Up to four columns together, as many as leave half the vector
  // registers (sixteen, thirty-two where a register holds eight doubles)
  // to the factors and the products: with four columns of four registers
  // each (n = 16, four doubles a register) the columns no longer fitted
  // and each step went through memory.
  static constexpr std::uint32_t kVectorRegisters = W >= 8 ? 32 : 16;
  static constexpr std::uint32_t kColumnsTogether =
      kVectorRegisters / 2 / Q >= 4 ? 4 : kVectorRegisters / 2 / Q >= 2 ? 2 : 1;

  template <std::uint32_t G>
  static void applyFactorsInGroupsOf(const TinyProblem& problem, State& state) {
    std::uint32_t j0 = 0;
    for (; j0 + G <= N; j0 += G) applyFactorsToGroup<G>(problem, state, j0);
    for (; j0 < N; j0++) applyFactorsToGroup<1>(problem, state, j0);
  }

  // With eight factors or more each column's chain of steps is long enough
  // that four columns side by side repay their spills: at n = 12 and 16 with
  // four doubles a register, 3-8 % off a loop of calls with m = 8 and 16,
  // where two columns took 5-7 % off m = 2 and 4.
  static void applyFactors(const TinyProblem& problem, State& state) {
    if (problem.m >= 8 && kColumnsTogether < 4 && 4 <= N)
      applyFactorsInGroupsOf<4>(problem, state);
    else
      applyFactorsInGroupsOf<kColumnsTogether>(problem, state);
  }

  // One update on columns of whole registers: pass() with m = 1, which
  // takes no pivot step and needs no bound on S^-1, but with y and g held
  // in registers and each column read, updated and written back at once,
  // with no scratch. The operations on each element are those of pass():
  // s = 0.0 + x[c] is the lane c of 0.0 + x, and the column's result
  // (0.0 + x) - ((0.0 + x) & e_c) + g * s.
  static void passOneUpdate(const TinyProblem& problem, TinyResult& result) {
    const std::uint32_t c = problem.Updates_index[0] - 1;
    V y[Q];
#pragma GCC unroll 16
    for (std::uint32_t q = 0; q < Q; q++) y[q] = L::zero();
#pragma GCC unroll 16
    for (std::uint32_t j = 0; j < N; j++) {
      const V b = L::broadcast(problem.Updates[j]);
      const double* a = problem.Slater_inv + j * problem.Slater_inv_ld;
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Q; q++) y[q] = L::add(y[q], L::mul(L::load(a + q * W), b));
    }
    alignas(64) double lanes[P];
#pragma GCC unroll 16
    for (std::uint32_t q = 0; q < Q; q++) L::store(lanes + q * W, y[q]);
    const double beta = lanes[c] + 1.0;
    if (problem.testLast && brokeDown(beta, problem.threshold)) {
      result = {TinyOutcome::BrokeDown, 1, beta, {}};
      return;
    }
    result.outcome = TinyOutcome::GivenBack;
    if (!(beta != 0.0 && beta == beta)) return;
    const V finiteLimit = L::broadcast(DBL_MAX);
    V within = L::allOnes();
#pragma GCC unroll 16
    for (std::uint32_t q = 0; q < Q; q++)
      within = L::bitAnd(within, L::withinMask(y[q], finiteLimit));
    if (!L::allSet(within)) return;
    const V one = L::broadcast(1.0), b = L::broadcast(beta), cv = L::broadcast(static_cast<double>(c));
    V g[Q], rowC[Q];
#pragma GCC unroll 16
    for (std::uint32_t q = 0; q < Q; q++) {
      const V row = L::add(L::rowNumbers(), L::broadcast(static_cast<double>(q * W)));
      rowC[q] = L::equalMask(row, cv);
      g[q] = L::sub(L::bitAnd(rowC[q], one), L::div(L::mul(one, y[q]), b));
    }
    result.denominators[0] = beta;
#pragma GCC unroll 16
    for (std::uint32_t j = 0; j < N; j++) {
      double* a = problem.Slater_inv + j * problem.Slater_inv_ld;
      const V s = L::broadcast(0.0 + a[c]);
#pragma GCC unroll 16
      for (std::uint32_t q = 0; q < Q; q++) {
        const V x = L::add(L::zero(), L::load(a + q * W));
        L::store(a + q * W, L::add(L::sub(x, L::bitAnd(x, rowC[q])), L::mul(g[q], s)));
      }
    }
    result.outcome = TinyOutcome::Updated;
  }

  static void pass(const TinyProblem& problem, TinyResult& result) {
    const std::uint32_t m = problem.m;
    if constexpr (!kPadded)
      if (m == 1) return passOneUpdate(problem, result);
    State state(problem);
    for (std::uint32_t k = 0; k < m; k++) state.column[k] = problem.Updates_index[k] - 1;
    for (std::uint32_t l = 0; l <= m; l++) state.p[l] = l;
    // One factor needs no bound on S^-1 (see below).
    const double largest = kPadded ? copyInverse(problem, state)
                           : m > 1 ? largestOfInverse(problem)
                                   : 0.0;
    multiplyInverse(problem, state);
    const std::uint32_t failed = takePivotSteps(m, problem.threshold, state);
    if (failed != 0) {
      result = {TinyOutcome::BrokeDown, state.p[failed], state.denominator(state.p[failed]), {}};
      return;
    }
    if (problem.testLast) {
      const double last = state.denominator(state.p[m]);
      if (brokeDown(last, problem.threshold)) {
        result = {TinyOutcome::BrokeDown, state.p[m], last, {}};
        return;
      }
    }
    result.outcome = TinyOutcome::GivenBack;
    double growth = 1.0;
    if (!prepareFactors(m, state, result, growth)) return;
    // safeMagnitude's bound, never met by a growth past DBL_MAX; one factor
    // needs none, a finite S^-1 being all it asks.
    if (m > 1 && !(growth <= DBL_MAX && largest <= DBL_MAX / 4 / growth)) return;
    applyFactors(problem, state);
    result.outcome = TinyOutcome::Updated;
  }
};

static_assert(kTinyOrderRoom == 16, "tinyOrderPasses lists one pass for each order");

template <class L>
constexpr TinyOrderPass tinyOrderPass(std::uint32_t n) {
  switch (n) {
    case 1: return TinyOrder<L, 1>::pass;
    case 2: return TinyOrder<L, 2>::pass;
    case 3: return TinyOrder<L, 3>::pass;
    case 4: return TinyOrder<L, 4>::pass;
    case 5: return TinyOrder<L, 5>::pass;
    case 6: return TinyOrder<L, 6>::pass;
    case 7: return TinyOrder<L, 7>::pass;
    case 8: return TinyOrder<L, 8>::pass;
    case 9: return TinyOrder<L, 9>::pass;
    case 10: return TinyOrder<L, 10>::pass;
    case 11: return TinyOrder<L, 11>::pass;
    case 12: return TinyOrder<L, 12>::pass;
    case 13: return TinyOrder<L, 13>::pass;
    case 14: return TinyOrder<L, 14>::pass;
    case 15: return TinyOrder<L, 15>::pass;
    default: return TinyOrder<L, 16>::pass;
  }
}

}  // namespace sm_kernel::loops
