// The kernel's entries called on checked problems. The batched entries share
// the problems out over their threads themselves, one at a time to whichever
// thread is free, and each result is that of one single-matrix call.
#include "Batch.hpp"

namespace sm_python {
namespace {

// numpy's complex128 is two doubles, real part first, as std::complex<double>.
SM_DoubleComplex* complexValues(double* values) {
  return reinterpret_cast<SM_DoubleComplex*>(values);
}
const SM_DoubleComplex* complexValues(const double* values) {
  return reinterpret_cast<const SM_DoubleComplex*>(values);
}

}  // namespace

Outcome runProblem(const Problem& p) {
  Outcome outcome{};
  if (p.isComplex)
    outcome.status = SM_updateComplex(complexValues(p.Slater_inv), p.Slater_inv_ld, p.Dim,
                                      p.N_updates, complexValues(p.Updates), p.Updates_ld,
                                      p.Updates_index.data(), p.Threshold, &outcome.complexRatio,
                                      &outcome.complexFailure);
  else
    outcome.status =
        SM_update(p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates, p.Updates_ld,
                  p.Updates_index.data(), p.Threshold, &outcome.ratio, &outcome.failure);
  return outcome;
}

std::vector<Outcome> runBatch(const Problem* problems, std::size_t count, std::int32_t threads) {
  std::vector<SM_Problem> real;
  std::vector<SM_ComplexProblem> complex;
  for (std::size_t i = 0; i < count; i++) {
    const Problem& p = problems[i];
    if (p.isComplex)
      complex.push_back({complexValues(p.Slater_inv), p.Slater_inv_ld, p.Dim, p.N_updates,
                         complexValues(p.Updates), p.Updates_ld, p.Updates_index.data(),
                         p.Threshold});
    else
      real.push_back({p.Slater_inv, p.Slater_inv_ld, p.Dim, p.N_updates, p.Updates, p.Updates_ld,
                      p.Updates_index.data(), p.Threshold});
  }
  // Every argument was checked: the status is that of the problems, which
  // their outcomes hold.
  std::vector<SM_Outcome> realOutcomes(real.size());
  std::vector<SM_ComplexOutcome> complexOutcomes(complex.size());
  if (!real.empty()) SM_updateBatch(real.data(), realOutcomes.data(), real.size(), threads);
  if (!complex.empty())
    SM_updateComplexBatch(complex.data(), complexOutcomes.data(), complex.size(), threads);
  std::vector<Outcome> outcomes(count);
  std::size_t r = 0, c = 0;
  for (std::size_t i = 0; i < count; i++) {
    Outcome& o = outcomes[i];
    if (problems[i].isComplex) {
      o.status = complexOutcomes[c].status;
      o.complexFailure = complexOutcomes[c].failure;
      o.complexRatio = complexOutcomes[c++].ratio;
    } else {
      o.status = realOutcomes[r].status;
      o.failure = realOutcomes[r].failure;
      o.ratio = realOutcomes[r++].ratio;
    }
  }
  return outcomes;
}

}  // namespace sm_python
