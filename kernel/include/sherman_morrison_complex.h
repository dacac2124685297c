/* The checked update for complex double inverses: the SM_update family of
 * sherman_morrison.h for matrices of double _Complex (C) or
 * std::complex<double> (C++), whose layouts agree: each value is its real
 * part followed by its imaginary part. Arguments, statuses, the failure
 * record, the threshold, leading dimensions, the workspace and the batch
 * mean what they mean for the real entries; what differs is written here.
 *
 * This header is apart from sherman_morrison.h, and includes it, because
 * C's <complex.h> defines the macros `I` and `complex`, which a program that
 * uses only the real entries should not receive.
 *
 * Leading dimensions count complex values: element (r, c), 1-based, of a
 * matrix whose columns stand LD values apart is at (r - 1) + (c - 1) * LD.
 *
 * Every result is bit for bit the same on every build, processor and
 * compiler, because each operation is stated in real operations, each
 * rounded, in this order (no fused multiply-add, no library complex
 * multiply or divide); a NaN is a NaN everywhere, its sign and payload
 * not stated:
 *   product     (a + bi)(c + di) = (a*c - b*d) + (a*d + b*c)i;
 *   sum         part by part;
 *   quotient    x / (c + di) by Smith's algorithm: where |d| <= |c|,
 *               r = d/c, den = c + d*r, x = a + bi gives
 *               ((a + b*r)/den) + ((b - a*r)/den)i; otherwise r = c/d,
 *               den = c*r + d, ((a*r + b)/den) + ((b*r - a)/den)i. r and
 *               den are computed once for all quotients by one divisor.
 *               IEEE rules on these operations decide every special value;
 *               no infinity is recovered from a NaN;
 *   magnitude   |x|: a NaN if either part is a NaN, else +inf if either is
 *               infinite, else with a = max(|re|, |im|), b = min(|re|, |im|):
 *               0 if a = 0, otherwise a * sqrt(1 + (b/a)*(b/a)). It is
 *               exactly |re| for a real x, and never overflows for finite
 *               parts.
 * The update then goes as the real one, with u_k column k of Updates and
 * c_k = Updates_index[k]:
 *   1. y_k = S^-1 u_k, each component from two sums over j ascending,
 *      each from +0 + 0i, of S^-1(i, j) times a real part by part:
 *      A = sum of S^-1(i, j) * u_k[j].re, B = sum of S^-1(i, j) * u_k[j].im,
 *      then y_k[i] = (A.re - B.im) + (A.im + B.re)i.
 *   2. The pivot steps l = 1 .. m-1: among the updates not yet applied, the
 *      one whose denominator d = (y_k[c_k].re + 1) + y_k[c_k].im i has the
 *      largest magnitude is applied next: the magnitudes are scanned in the
 *      order of the positions, from 0 with a strict "greater than", so a tie
 *      goes to the lowest position, a NaN never wins, and where none is
 *      greater than zero the first remaining position is taken; it is
 *      swapped with the update at position l. Every update k still to come
 *      then takes y_k <- y_k - alpha * y_chosen, alpha = y_k[c] / d with c
 *      the chosen update's column, computed once.
 *   3. The factors, in the order applied: g = e_c - v / d (v the chosen
 *      update's vector at its level, each quotient by the divisor d; the
 *      real part of g[i] is delta(i = c) - q.re, its imaginary part
 *      0 - q.im). Each column x of S^-1 is first cleared of negative zeros
 *      (x[i] <- (0 + x.re) + (0 + x.im)i), then for each factor in turn, with
 *      s = x[c] just before it: x[i] <- x[i] + g[i] * s for i != c, and
 *      x[c] <- (0 + 0i) + g[c] * s.
 * So the result holds no negative zero. On a real problem (every imaginary
 * part +0 or -0, every value finite, no break-down) the real parts are
 * bit for bit those of SM_update on the real parts, and the imaginary parts
 * are zero: in stage 1, B.im, A.im and B.re are sums of zeros from +0,
 * so +0 whatever the signs of the zeros, and A.re - (+0) is A.re.
 *
 * The threshold: a chosen denominator d whose magnitude is below
 * Threshold, or whose parts are both zero, is a break-down; every
 * denominator is tested, the last one too. A NaN magnitude is not one.
 */
#ifndef SHERMAN_MORRISON_COMPLEX_H
#define SHERMAN_MORRISON_COMPLEX_H

#include "sherman_morrison.h"

#ifdef __cplusplus
#include <complex>
typedef std::complex<double> SM_DoubleComplex;
#else
#include <complex.h>
typedef double _Complex SM_DoubleComplex;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What went wrong, as SM_Failure says; denominator is complex. */
typedef struct SM_ComplexFailure {
  int32_t argument;
  uint32_t update;
  SM_DoubleComplex denominator;
} SM_ComplexFailure;

/* The ratio det(S_new) / det(S): the product of the denominators in the
 * order the updates were applied, carried as significand * 2^exponent.
 * Each denominator is scaled by 2^-e, e the binary exponent (as frexp
 * gives it) of its larger part in magnitude; the product of the
 * significand so far and the scaled denominator is taken as stated above
 * and scaled again the same way, the exponents added exactly. So nothing
 * overflows or underflows for any n and m (a much smaller part of a
 * denominator may lose bits to scaling, as it would in a subnormal).
 *   value          significand * 2^exponent, each part rounded: +-inf past
 *                  the range of doubles, 0 or subnormal below it;
 *   log_magnitude  ln |ratio|, |.| the stated magnitude;
 *   phase          the argument of the ratio in [-pi, pi], atan2 of the
 *                  significand's parts;
 *   significand    its larger part in magnitude is in [0.5, 1);
 *   exponent       ratio = significand * 2^exponent.
 * With N_updates = 0 the ratio is 1 (significand 0.5, exponent 1). A NaN
 * or infinite part of a denominator makes the significand the plain
 * product, value the same, log_magnitude and phase what they give, and
 * the exponent 0. log_magnitude and phase come from the C library's log
 * and atan2; everything else is exact as stated. */
typedef struct SM_ComplexDeterminantRatio {
  SM_DoubleComplex value;
  double log_magnitude;
  double phase;
  SM_DoubleComplex significand;
  int64_t exponent;
} SM_ComplexDeterminantRatio;

/* SM_update for complex matrices: overwrites Slater_inv (Dim x Dim, columns
 * Slater_inv_ld apart) with the inverse of the matrix whose column
 * Updates_index[k] has had column k of Updates (Dim x N_updates, columns
 * Updates_ld apart) added to it. Arguments are checked as SM_update checks
 * them, in the order of the call, with the SM_ARGUMENT_ codes of
 * sherman_morrison.h; byte extents count 16 bytes a value. On any status
 * but SM_SUCCESS, Slater_inv is unchanged, bit for bit, and Ratio is left
 * as it was. Never ends the process, writes nothing, lets no exception out,
 * keeps no state. */
SHERMAN_MORRISON_EXPORT SM_Status SM_updateComplex(
    SM_DoubleComplex* Slater_inv, uint32_t Slater_inv_ld, uint32_t Dim, uint32_t N_updates,
    const SM_DoubleComplex* Updates, uint32_t Updates_ld, const uint32_t* Updates_index,
    double Threshold, SM_ComplexDeterminantRatio* Ratio, SM_ComplexFailure* Failure);

/* The bytes of workspace SM_updateComplexInWorkspace needs for these sizes,
 * at any alignment; 0 for sizes SM_updateComplex rejects. */
SHERMAN_MORRISON_EXPORT size_t SM_updateComplexWorkspaceSize(uint32_t Slater_inv_ld, uint32_t Dim,
                                                             uint32_t N_updates,
                                                             uint32_t Updates_ld);

/* SM_updateComplex in the caller's workspace, as SM_updateInWorkspace:
 * the workspace checked after the other arguments (SM_ARGUMENT_WORKSPACE,
 * SM_ARGUMENT_WORKSPACE_BYTES), no storage requested, the same bits. */
SHERMAN_MORRISON_EXPORT SM_Status SM_updateComplexInWorkspace(
    SM_DoubleComplex* Slater_inv, uint32_t Slater_inv_ld, uint32_t Dim, uint32_t N_updates,
    const SM_DoubleComplex* Updates, uint32_t Updates_ld, const uint32_t* Updates_index,
    double Threshold, SM_ComplexDeterminantRatio* Ratio, SM_ComplexFailure* Failure,
    void* Workspace, size_t Workspace_bytes);

/* One problem of a complex batch: the arguments of one SM_updateComplex
 * call. */
typedef struct SM_ComplexProblem {
  SM_DoubleComplex* Slater_inv;
  uint32_t Slater_inv_ld;
  uint32_t Dim;
  uint32_t N_updates;
  const SM_DoubleComplex* Updates;
  uint32_t Updates_ld;
  const uint32_t* Updates_index;
  double Threshold;
} SM_ComplexProblem;

/* What one problem gave: its status, failure (all zero on success) and
 * ratio (1 on any status but success). */
typedef struct SM_ComplexOutcome {
  SM_Status status;
  SM_ComplexFailure failure;
  SM_ComplexDeterminantRatio ratio;
} SM_ComplexOutcome;

/* SM_updateBatch for complex problems: each problem as one SM_updateComplex
 * call, shared out over N_threads threads as SM_updateBatch shares its
 * problems, on the same threads of the library's, with the same thread
 * count (0: OpenMP's default), the same behaviour when threads cannot be
 * had and in a forked child, and each thread's scratch kept between batches
 * until SM_releaseBatchScratch; the same bits at every thread count.
 * Returns SM_INVALID_ARGUMENT with no outcome written when
 * Problems or Outcomes is null while N_problems > 0, or N_threads is
 * negative; else SM_SUCCESS, or the status of the first problem that did
 * not succeed. */
SHERMAN_MORRISON_EXPORT SM_Status SM_updateComplexBatch(const SM_ComplexProblem* Problems,
                                          SM_ComplexOutcome* Outcomes, size_t N_problems,
                                          int32_t N_threads);

/* SM_updateRatio for complex matrices: the status, Failure and Ratio that
 * SM_updateComplex would return for the same arguments, bit for bit, with
 * Slater_inv only read and nothing written but *Ratio and *Failure. The
 * arguments are checked as SM_updateComplex checks them, in the same order,
 * with the same SM_ARGUMENT_ codes; every denominator is tested against
 * Threshold as SM_updateComplex tests it, the last one too, so a break-down
 * names the same update and denominator.
 *
 * It costs O(N_updates^2 * Dim + N_updates^3) complex operations, where the
 * update costs O(N_updates * Dim^2): it needs only the components of
 * S^-1 u_k at the updated columns (rows Updates_index of S^-1, read once
 * for every four updates, each summed in stage 1's order above), and the
 * pivot steps on them, in stage 2's order. Up to 8 updates nothing is
 * requested from the free store; beyond, N_updates^2 complex values, and
 * SM_OUT_OF_MEMORY when they cannot be had. It keeps no state, so calls may
 * run in different threads at once, on the same inverse as well. */
SHERMAN_MORRISON_EXPORT SM_Status SM_updateComplexRatio(
    const SM_DoubleComplex* Slater_inv, uint32_t Slater_inv_ld, uint32_t Dim, uint32_t N_updates,
    const SM_DoubleComplex* Updates, uint32_t Updates_ld, const uint32_t* Updates_index,
    double Threshold, SM_ComplexDeterminantRatio* Ratio, SM_ComplexFailure* Failure);

/* SM_updateComplexRatio for each of Problems[0 .. N_problems - 1], shared
 * out over N_threads threads as SM_updateComplexBatch shares them, on the
 * same threads of the library's, with the same thread count (0: OpenMP's
 * default), the same behaviour when threads cannot be had and in a forked
 * child; Outcomes[i] receiving problem i's status, failure and ratio (1 on
 * any status but success). No problem's inverse is written, so problems may
 * share one. Returns what SM_updateComplexBatch returns for the same
 * statuses: SM_INVALID_ARGUMENT, with no outcome written, for a null
 * Problems or Outcomes while N_problems > 0 or a negative N_threads;
 * otherwise SM_SUCCESS, or the status of the first problem that did not
 * succeed. */
SHERMAN_MORRISON_EXPORT SM_Status SM_updateComplexRatioBatch(const SM_ComplexProblem* Problems,
                                               SM_ComplexOutcome* Outcomes, size_t N_problems,
                                               int32_t N_threads);

#ifdef __cplusplus
}
#endif

#endif /* SHERMAN_MORRISON_COMPLEX_H */
