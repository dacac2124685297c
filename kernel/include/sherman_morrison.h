/* The update kernel for C and C++ callers: the inverse of a matrix after some
 * of its columns changed, computed from the old inverse by Sherman-Morrison
 * rank-one corrections in the order of the largest denominator. Results are
 * reproducible bit for bit.
 *
 * Every matrix is an array of doubles in column-major order: element (r, c),
 * 1-based, of a matrix whose columns stand LD values apart stands at
 * position (r - 1) + (c - 1) * LD. For MaponiA3 and MaponiA3_f, LD is the
 * number of rows.
 *
 * Two interfaces:
 *   - MaponiA3 and MaponiA3_f check nothing and end the process at a
 *     break-down (see below);
 *   - the SM_update family checks its arguments, takes leading dimensions
 *     and a break-down threshold, returns a status, never ends the process,
 *     writes nothing on standard output or standard error, and gives the
 *     ratio of the determinants.
 */
#ifndef SHERMAN_MORRISON_H
#define SHERMAN_MORRISON_H

#include <stddef.h>
#include <stdint.h>

/* SHERMAN_MORRISON_EXPORT marks the entries, the only symbols the kernel's
 * library exports (its other symbols stay hidden); SM_VERSION_MAJOR,
 * SM_VERSION_MINOR, SM_VERSION_PATCH and SM_VERSION_STRING give the
 * headers' version, written when the library is built. */
#include "sherman_morrison_export.h"
#include "sherman_morrison_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * MaponiA3 and MaponiA3_f. Nothing passed in is checked; the caller keeps
 * to these limits:
 *   - every Updates_index[k] lies in 1 .. Dim;
 *   - Dim * Dim, Dim * N_updates and N_updates + 1 fit in 32 bits unsigned;
 *   - Slater_inv holds Dim * Dim values, Updates Dim * N_updates values and
 *     Updates_index N_updates values.
 * A zero denominator at a pivot step ("break-down") writes
 * "Break-down occured. Exiting..." on standard output and ends the process
 * with exit status 2; the call does not return and Slater_inv is unchanged.
 * The last update's denominator is not tested.
 */

/* Overwrites Slater_inv (Dim x Dim) with the inverse of the matrix whose
 * column Updates_index[k] (1-based) has had column k of Updates
 * (Dim x N_updates) added to it, for every k. Updates and Updates_index are
 * only read. With N_updates == 0 Slater_inv is left unchanged. */
SHERMAN_MORRISON_EXPORT void MaponiA3(double* Slater_inv, uint32_t Dim, uint32_t N_updates,
                                      const double* Updates, const uint32_t* Updates_index);

/* The same computation with every argument passed by address, as a Fortran
 * caller passes it through bind(C): the counts by address, each array by the
 * address of a descriptor record. Only a record's first member, the array's
 * base address, is read, so a plain variable holding that address serves as
 * well. The arrays must be contiguous: strides in a record are ignored. */
SHERMAN_MORRISON_EXPORT void MaponiA3_f(const void* linSlater_inv, const uint32_t* Dim,
                                        const uint32_t* N_updates, const void* linUpdates,
                                        const void* Updates_index);

/* One dimension of an array in a descriptor record: its extent, the distance
 * in bytes between neighbouring elements along it, and its lower bound. */
typedef struct SM_DescriptorDimension {
  int64_t extent;
  int64_t sm;
  int64_t lower_bound;
} SM_DescriptorDimension;

/* Descriptor records of rank 1 (the column numbers) and rank 2 (the inverse
 * and the update vectors), as a C or C++ caller may build them: base_addr
 * first, then one 64-bit word per member, three words the entry leaves
 * alone, and one entry per dimension. The entry reads base_addr only; the
 * other members describe the array for the caller's own use. A Fortran
 * compiler's own descriptors differ after base_addr, and serve just as well. */
typedef struct SM_DescriptorRecord1 {
  void* base_addr;
  int64_t elem_len;
  int64_t version;
  int64_t attribute;
  int64_t rank;
  int64_t type;
  int64_t reserved[3];
  SM_DescriptorDimension dim[1];
} SM_DescriptorRecord1;

typedef struct SM_DescriptorRecord2 {
  void* base_addr;
  int64_t elem_len;
  int64_t version;
  int64_t attribute;
  int64_t rank;
  int64_t type;
  int64_t reserved[3];
  SM_DescriptorDimension dim[2];
} SM_DescriptorRecord2;

/* Codes for the version, attribute and type members, as the test program
 * fills them. The entry reads none of them. */
#define SM_DESCRIPTOR_VERSION 1
#define SM_ATTRIBUTE_ALLOCATABLE 2
#define SM_TYPE_INT32 1028
#define SM_TYPE_DOUBLE 2051

/* ------------------------------------------------------------------------
 * SM_update: the same update, checked, with a status.
 */

/* What a call of the SM_update family returns. */
typedef int32_t SM_Status;
enum {
  SM_SUCCESS = 0,          /* Slater_inv holds the new inverse */
  SM_BREAKDOWN = 1,        /* a denominator below the threshold, or zero */
  SM_INVALID_ARGUMENT = 2, /* an argument out of its range; nothing computed */
  SM_OUT_OF_MEMORY = 3     /* the scratch could not be obtained */
};
/* On every status but SM_SUCCESS, Slater_inv is unchanged, bit for bit. */

/* Which argument an SM_INVALID_ARGUMENT is about: its position in the call
 * of SM_update (or SM_updateInWorkspace), counted from 1. */
enum {
  SM_ARGUMENT_NONE = 0,
  SM_ARGUMENT_SLATER_INV = 1,    /* null while Dim > 0 */
  SM_ARGUMENT_SLATER_INV_LD = 2, /* below Dim, or the array's extent overflows */
  SM_ARGUMENT_DIM = 3,           /* Dim * Dim beyond 32 bits unsigned */
  SM_ARGUMENT_N_UPDATES = 4,     /* Dim * N_updates beyond 32 bits, or above 2^26 */
  SM_ARGUMENT_UPDATES = 5,       /* null while Dim and N_updates > 0 */
  SM_ARGUMENT_UPDATES_LD = 6,    /* below Dim, or the array's extent overflows */
  SM_ARGUMENT_UPDATES_INDEX = 7, /* null while N_updates > 0, or a column outside 1 .. Dim */
  SM_ARGUMENT_THRESHOLD = 8,     /* negative or NaN */
  /* SM_updateInWorkspace only: */
  SM_ARGUMENT_WORKSPACE = 11,      /* null */
  SM_ARGUMENT_WORKSPACE_BYTES = 12 /* below SM_updateWorkspaceSize */
};

/* What went wrong, for a status other than SM_SUCCESS (all zero on success):
 *   argument     SM_INVALID_ARGUMENT: the SM_ARGUMENT_ code of the first
 *                argument, in the order of the call, found out of range;
 *   update       SM_BREAKDOWN: the update whose denominator broke down, as
 *                its 1-based column of Updates (the caller's numbering,
 *                not the order in which the updates were applied);
 *                SM_INVALID_ARGUMENT on Updates_index: the first update
 *                whose column lies outside 1 .. Dim;
 *   denominator  SM_BREAKDOWN: that denominator, 1 + (S^-1 u)[c] at the
 *                step where it was chosen. */
typedef struct SM_Failure {
  int32_t argument;
  uint32_t update;
  double denominator;
} SM_Failure;

/* The ratio det(S_new) / det(S): the product of the denominators d_1 ..
 * d_m in the order the updates were applied, each partial product rounded
 * as a double product is.
 *
 * A plain product of m denominators overflows or underflows long before
 * the ratio stops being useful (m = 64 denominators of 1e5 already pass
 * 1e308), so the product is kept as significand * 2^exponent and the
 * exponent is carried apart, exactly: every partial product is the double
 * product of a significand in [0.5, 1) and one in [0.5, 1), which never
 * leaves the range of doubles, and scaling by a power of two is exact. The
 * result is thus bit for bit the plain left-to-right product wherever
 * every partial product stays within the normal range of doubles, and the
 * same roundings, scaled, beyond it, for any n and m.
 *   value          the ratio as one double: significand * 2^exponent,
 *                  rounded, so +-inf above the range of doubles and 0 or a
 *                  subnormal below it;
 *   log_magnitude  ln |ratio|, from the significand and the exponent, for
 *                  callers that accumulate log |det|;
 *   significand    0.5 <= |significand| < 1, with the sign of the ratio;
 *   exponent       ratio = significand * 2^exponent.
 * With N_updates = 0 the ratio is 1 (significand 0.5, exponent 1). A NaN or
 * infinite denominator (from NaNs or infinities in the input) makes the
 * significand, value and log_magnitude NaN or infinite, and the exponent 0. */
typedef struct SM_DeterminantRatio {
  double value;
  double log_magnitude;
  double significand;
  int64_t exponent;
} SM_DeterminantRatio;

/* Overwrites Slater_inv with the inverse of the matrix whose column
 * Updates_index[k] (1-based) has had column k of Updates added to it, for
 * k = 0 .. N_updates - 1, and returns SM_SUCCESS; or returns another status
 * and leaves Slater_inv unchanged.
 *
 *   Slater_inv     Dim x Dim, columns Slater_inv_ld apart: in S^-1, out the
 *                  new inverse;
 *   Slater_inv_ld  at least Dim;
 *   Updates        Dim x N_updates, columns Updates_ld apart; only read;
 *   Updates_ld     at least Dim;
 *   Updates_index  N_updates column numbers in 1 .. Dim; only read;
 *   Threshold      a denominator d with |d| < Threshold, or d == 0, is a
 *                  break-down: every denominator is tested, the last one
 *                  too. 0 is the exact-zero rule of MaponiA3. A NaN
 *                  denominator is not a break-down (it gives NaNs);
 *   Ratio          null, or receives the determinant ratio on success (on
 *                  any other status it is left as it was);
 *   Failure        null, or receives what went wrong (all zero on success).
 *
 * Sizes are checked before anything is read: Dim * Dim and Dim * N_updates
 * must fit in 32 bits unsigned, N_updates be at most 2^26 (the stages
 * index a few dozen values per update in 32 bits), and the byte extent of
 * each array, ((columns - 1) * LD + Dim) * 8, fit in a ptrdiff_t. Rows
 * Dim + 1 .. LD of the arrays are never read or written.
 *
 * With Threshold 0, both leading dimensions Dim and no break-down, the
 * result is bit for bit that of MaponiA3. The call keeps no state, takes
 * its scratch (O(Dim * N_updates) values) from the free store and releases
 * it before it returns, so calls on different matrices may run in
 * different threads at once. It never ends the process, writes nothing on
 * standard output or standard error, and lets no exception out. */
SHERMAN_MORRISON_EXPORT SM_Status SM_update(double* Slater_inv, uint32_t Slater_inv_ld, uint32_t Dim,
                              uint32_t N_updates, const double* Updates, uint32_t Updates_ld,
                              const uint32_t* Updates_index, double Threshold,
                              SM_DeterminantRatio* Ratio, SM_Failure* Failure);

/* ------------------------------------------------------------------------
 * SM_updateInWorkspace: SM_update in a workspace of the caller's, for
 * callers that update matrices of the same sizes many times: they obtain the
 * workspace once, and no call requests storage.
 */

/* The bytes of workspace that SM_updateInWorkspace needs for these sizes,
 * at any alignment; never 0 for sizes that SM_update accepts, and 0 for
 * sizes it rejects (Slater_inv_ld or Updates_ld below Dim, or the products
 * and extents beyond their limits). The leading dimensions change nothing
 * today; they are asked for so that a later layout may depend on them. */
SHERMAN_MORRISON_EXPORT size_t SM_updateWorkspaceSize(uint32_t Slater_inv_ld, uint32_t Dim,
                                        uint32_t N_updates, uint32_t Updates_ld);

/* SM_update, with its scratch in Workspace, which holds Workspace_bytes
 * bytes, at least SM_updateWorkspaceSize(Slater_inv_ld, Dim, N_updates,
 * Updates_ld), at any alignment. The arguments SM_update has are checked as
 * SM_update checks them, then the workspace: a null Workspace is
 * SM_ARGUMENT_WORKSPACE, too few bytes SM_ARGUMENT_WORKSPACE_BYTES (both
 * SM_INVALID_ARGUMENT, with nothing computed). The results, statuses and
 * failures are SM_update's, bit for bit; SM_OUT_OF_MEMORY never comes, since
 * nothing is requested. The workspace holds nothing between calls and its
 * content on entry does not matter; calls that run at the same time need
 * workspaces of their own. */
SHERMAN_MORRISON_EXPORT SM_Status SM_updateInWorkspace(double* Slater_inv, uint32_t Slater_inv_ld,
                                         uint32_t Dim, uint32_t N_updates,
                                         const double* Updates, uint32_t Updates_ld,
                                         const uint32_t* Updates_index, double Threshold,
                                         SM_DeterminantRatio* Ratio, SM_Failure* Failure,
                                         void* Workspace, size_t Workspace_bytes);

/* A short English text for each status, such as "break-down"; "unknown
 * status" for any other value. The text is static: never release it. */
SHERMAN_MORRISON_EXPORT const char* SM_statusText(SM_Status status);

/* The name of the build of the vector loops that this process runs: "avx512",
 * "avx", "baseline" (SSE2) or "plain" (no vector instructions). It is the
 * widest one the processor and the operating system have, or the one the
 * environment variable SM_VECTOR_BUILD names, where they have that one; the
 * variable is read once, at the first update or call of SM_vectorBuild.
 * Every build gives the same results, bit for bit. The text is static: never
 * release it. */
SHERMAN_MORRISON_EXPORT const char* SM_vectorBuild(void);

/* ------------------------------------------------------------------------
 * SM_updateBatch: many independent updates in one call, over threads.
 */

/* One problem of a batch: the arguments of one SM_update call. */
typedef struct SM_Problem {
  double* Slater_inv;
  uint32_t Slater_inv_ld;
  uint32_t Dim;
  uint32_t N_updates;
  const double* Updates;
  uint32_t Updates_ld;
  const uint32_t* Updates_index;
  double Threshold;
} SM_Problem;

/* What one problem of a batch gave: its status, what went wrong (all zero on
 * success) and its determinant ratio (1 on any status but success). */
typedef struct SM_Outcome {
  SM_Status status;
  SM_Failure failure;
  SM_DeterminantRatio ratio;
} SM_Outcome;

/* Runs SM_update on each of Problems[0 .. N_problems - 1] and writes its
 * outcome in Outcomes[i]. The problems are independent: each has its own
 * sizes, arrays, leading dimensions and threshold, and one problem's
 * break-down, bad argument or failed storage request stops or touches no
 * other. The problems' inverses must not overlap. Every result is bit for
 * bit that of one SM_update call per problem, at every thread count.
 *
 * Threads. The batch runs on N_threads threads, the calling thread one of
 * them; 0 takes OpenMP's default (omp_set_num_threads, else
 * OMP_NUM_THREADS, else one a processor), and no count goes past
 * OMP_THREAD_LIMIT or the number of problems. Called from inside an active
 * OpenMP parallel region where no further level may be active (nested
 * parallelism off, the default), the batch runs on the calling thread
 * alone. A build of the library without OpenMP runs every batch on the
 * calling thread. The other threads are the library's own, not OpenMP's:
 * started by the first batch that needs them and kept, idle, for the next.
 * An idle thread spins for about 1 ms, then sleeps (OMP_WAIT_POLICY:
 * passive, no spin; active, 100 ms). They block every signal but those a
 * fault raises, so that the process's signals reach its own threads.
 *
 * Which thread runs which problem. The problems are cut into one run of
 * consecutive problems a thread, of about equal work by their sizes and by
 * the part of the work each thread did in the batches before; the calling
 * thread takes the first. A thread done with its own run takes the next
 * problems of the others', so batches of mixed sizes balance, and a thread
 * the machine holds up (or that has not woken yet) delays the batch by at
 * most the few problems it has taken. Called again on the same population
 * (the same problems in the same order, the same thread count), each
 * thread gets the same problems as before, and their inverses are still
 * in its caches: call one batch per step over the whole population, and
 * keep the walkers in their order.
 *
 * When threads cannot be had. If the system refuses a thread (a process
 * limit, no memory for its stack), the batch runs on the threads it has,
 * down to the calling thread alone, with the same outcomes and bits; it
 * never ends the process. Later batches do not ask the system again until
 * SM_releaseBatchScratch. In the child of fork(), the parent's threads are
 * gone: the child's first batch starts threads of its own. A fork while
 * another thread runs a batch waits until that batch is done. Batches
 * called at once from several threads take turns on the library's threads.
 *
 * Storage. Each thread keeps its scratch (the largest any problem needed
 * on it) from one batch to the next, so a population of one size asks
 * nothing of the free store after its first batch on each thread. That
 * scratch and the threads stay until SM_releaseBatchScratch or the end of
 * the process: a long-running program that is done with its batches, or
 * ran one batch of much larger problems than the rest, calls it to give
 * the storage and the threads back.
 *
 * Returns SM_INVALID_ARGUMENT, with no outcome written, when Problems or
 * Outcomes is null while N_problems > 0, or N_threads is negative;
 * otherwise SM_SUCCESS when every problem succeeded, or else the status of
 * the first problem (in the order of the array) that did not. */
SHERMAN_MORRISON_EXPORT SM_Status SM_updateBatch(const SM_Problem* Problems, SM_Outcome* Outcomes,
                                   size_t N_problems, int32_t N_threads);

/* Ends the batch's idle threads and releases their scratch, and the
 * calling thread's own; waits for a batch running at the time. Another
 * thread that ran batches keeps its scratch until it ends. The next batch
 * starts threads again, and asks the system again for any it refused. */
SHERMAN_MORRISON_EXPORT void SM_releaseBatchScratch(void);

/* ------------------------------------------------------------------------
 * The library's own version, "MAJOR.MINOR.PATCH", as SM_VERSION_STRING was
 * when the library was built: a program compiled with one version's headers
 * may run with a later library of the same major version. The text is
 * static: never release it. */
SHERMAN_MORRISON_EXPORT const char* SM_version(void);

/* ------------------------------------------------------------------------
 * SM_updateRatio: the determinant ratio of an update without the update, for
 * a program that accepts or rejects a move by its ratio and updates the
 * inverse only when it accepts.
 */

/* The status, Failure and Ratio that SM_update would return for the same
 * arguments, bit for bit, with Slater_inv only read and nothing written but
 * *Ratio and *Failure. The arguments are checked as SM_update checks them,
 * in the same order, with the same SM_ARGUMENT_ codes; every denominator is
 * tested against Threshold as SM_update tests it, the last one too, so a
 * break-down names the same update and denominator.
 *
 * It costs O(N_updates^2 * Dim + N_updates^3), where the update costs
 * O(N_updates * Dim^2): it needs only the components of S^-1 u_k at the
 * updated columns (rows Updates_index of S^-1, read once for every eight
 * updates), and the pivot steps on them. Up to 8 updates nothing is
 * requested from the free store; beyond, N_updates^2 doubles, and
 * SM_OUT_OF_MEMORY when they cannot be had. It keeps no state, so calls may
 * run in different threads at once, on the same inverse as well. */
SHERMAN_MORRISON_EXPORT SM_Status SM_updateRatio(const double* Slater_inv, uint32_t Slater_inv_ld, uint32_t Dim,
                                   uint32_t N_updates, const double* Updates,
                                   uint32_t Updates_ld, const uint32_t* Updates_index,
                                   double Threshold, SM_DeterminantRatio* Ratio,
                                   SM_Failure* Failure);

/* SM_updateRatio for each of Problems[0 .. N_problems - 1], shared out over
 * N_threads threads as SM_updateBatch shares them, on the same threads of
 * the library's, with the same thread count (0: OpenMP's default), the same
 * behaviour when threads cannot be had and in a forked child; Outcomes[i]
 * receiving problem i's status, failure and ratio (1
 * on any status but success). No problem's inverse is written, so problems
 * may share one. Returns what SM_updateBatch returns for the same statuses:
 * SM_INVALID_ARGUMENT, with no outcome written, for a null Problems or
 * Outcomes while N_problems > 0 or a negative N_threads; otherwise
 * SM_SUCCESS, or the status of the first problem that did not succeed. */
SHERMAN_MORRISON_EXPORT SM_Status SM_updateRatioBatch(const SM_Problem* Problems, SM_Outcome* Outcomes,
                                        size_t N_problems, int32_t N_threads);

/* ------------------------------------------------------------------------
 * SM_Delayed: delayed updates of one inverse, for a program that moves one
 * column at a time and accepts or rejects each move by its determinant
 * ratio. Each move is proposed with its ratio against the current matrix
 * (the accepted moves not yet applied included), accepted or left, and the
 * accepted moves are applied together as one SM_update call once Delay of
 * them are pending, or when asked: one update of k columns costs far less
 * than k updates of one.
 *
 * The object lives in storage of the caller's, SM_delayedSize(Dim, Delay)
 * bytes at any alignment, obtained once; it holds its own copy of the
 * inverse, and no entry requests storage afterwards. The storage must not
 * be moved or copied while the object is in use, nor released before the
 * caller is done with it; it holds no other resource, so there is nothing
 * to end. Objects in different storage may be used in different threads at
 * once; one object is used by one thread at a time.
 *
 * The ratio of a proposal. With B the inverse last applied and k moves
 * pending (columns c_j, vectors u_j), the current matrix is A = B^-1 + U E^T
 * and A^-1 = B - B U M^-1 E^T B (Woodbury), M = I + E^T B U, k x k. The
 * ratio of a move (c, u) is det(A + u e_c^T) / det(A) = 1 + e_c^T A^-1 u,
 * computed as (1 + r . u) - a . (M^-1 g): r = row c of B, a_j = r . u_j,
 * g_i = (row c_i of B) . u, M^-1 kept up to date as moves are accepted.
 * That is O(Dim * k + k^2) for a proposal and O(k^2) for an acceptance.
 * With no move pending, r . u is summed as SM_update sums it, so the ratio
 * is bit for bit that of SM_update (and SM_updateRatio) for the one
 * update. With moves pending every dot product runs in interleaved partial
 * sums in a fixed order (the same bits on every processor and compiler),
 * and the ratio is not the bits of any SM_update call: the
 * ratios of the accepted moves multiply, in exact arithmetic, to the ratio
 * that their application gives, and in floating point agree with it to
 * some rounding errors of sums of size about 1, times the condition of A:
 * against determinants computed in long double, the tests find absolute
 * errors of 2e-16 (median) to 1.1e-14 (largest) over walks of order 24 and
 * 40 with up to 32 moves pending that keep A well-conditioned. A small
 * ratio, where A + u e_c^T is close to singular, keeps that absolute error
 * and so has a large relative one.
 *
 * A column moved more than once while pending. The moves stay separate
 * updates: the pending matrix is A = B^-1 + sum_j u_j e_{c_j}^T, so the
 * vectors of the same column add exactly (in the value of A), but no sum
 * of them is ever formed or rounded. Each proposal's u is the change of
 * the column from its value in the current matrix, the earlier pending
 * moves included. The application is one SM_update call on the pending
 * vectors and columns in the order they were accepted, repeated columns
 * and all.
 */

/* Delayed updates of one inverse, in the caller's storage. */
typedef struct SM_Delayed SM_Delayed;

/* The argument codes of the SM_delayed entries, beside SM_update's
 * (SM_ARGUMENT_SLATER_INV, _SLATER_INV_LD, _DIM, _THRESHOLD): */
enum {
  SM_ARGUMENT_STORAGE = 21,       /* null */
  SM_ARGUMENT_STORAGE_BYTES = 22, /* below SM_delayedSize */
  SM_ARGUMENT_DELAY = 23,         /* 0, above 2^26, or Dim * Delay beyond 32 bits */
  SM_ARGUMENT_DELAYED = 24,       /* null; SM_delayedAccept with no move proposed; or
                                     Delay moves pending after a break-down at
                                     application (SM_delayedApply or
                                     SM_delayedDiscard first) */
  SM_ARGUMENT_COLUMN = 25,        /* outside 1 .. Dim */
  SM_ARGUMENT_UPDATE = 26         /* null */
};

/* The bytes of storage an SM_Delayed of order Dim with up to Delay pending
 * moves needs, at any alignment: about (Dim + 2 Delay + 2) * Dim doubles
 * and the scratch of SM_updateInWorkspace for Delay updates. 0 for sizes
 * that SM_delayedStart rejects. */
SHERMAN_MORRISON_EXPORT size_t SM_delayedSize(uint32_t Dim, uint32_t Delay);

/* Starts delayed updates in Storage (Storage_bytes bytes, at least
 * SM_delayedSize(Dim, Delay)) from the inverse Slater_inv (Dim x Dim,
 * columns Slater_inv_ld apart, copied; the caller's array is not kept),
 * with Delay >= 1 and a break-down Threshold as SM_update's: it applies to
 * the proposals' ratios and to every denominator of the application.
 * *Delayed receives the object, which lives in Storage. Checked in this
 * order: Storage, the inverse's arguments and Delay and Threshold as
 * SM_update checks its own, Storage_bytes, Delayed. */
SHERMAN_MORRISON_EXPORT SM_Status SM_delayedStart(void* Storage, size_t Storage_bytes, const double* Slater_inv,
                                    uint32_t Slater_inv_ld, uint32_t Dim, uint32_t Delay,
                                    double Threshold, SM_Delayed** Delayed, SM_Failure* Failure);

/* Proposes adding Update (Dim values) to column Column (1-based) of the
 * current matrix, and returns in *Ratio its determinant ratio against the
 * current matrix (see above). SM_BREAKDOWN when the ratio is zero or below
 * the threshold in magnitude, Failure->update then being the place the
 * move would take among the pending ones (SM_delayedPending + 1) and
 * Failure->denominator the ratio; a NaN ratio is not a break-down. Nothing
 * but the proposal changes: the inverse and the pending moves stay as they
 * are, and a later proposal replaces this one. */
SHERMAN_MORRISON_EXPORT SM_Status SM_delayedPropose(SM_Delayed* Delayed, uint32_t Column, const double* Update,
                                      SM_DeterminantRatio* Ratio, SM_Failure* Failure);

/* Accepts the move last proposed (one that did not break down; rejecting a
 * move is proposing another). When Delay moves are then pending they are
 * applied, as SM_delayedApply does, and its status and *Ratio are
 * returned; otherwise SM_SUCCESS and *Ratio is left as it was. */
SHERMAN_MORRISON_EXPORT SM_Status SM_delayedAccept(SM_Delayed* Delayed, SM_DeterminantRatio* Ratio,
                                     SM_Failure* Failure);

/* Applies the pending moves as one update: the inverse becomes, bit for
 * bit, that of SM_update on it with the pending vectors and columns in the
 * order they were accepted, and *Ratio receives SM_update's ratio; no move
 * is pending after, and the proposal is forgotten. At a break-down
 * (SM_BREAKDOWN) the inverse and the pending moves stay as they were, and
 * Failure->update names the move at fault, 1-based in the order of
 * acceptance, Failure->denominator its denominator. With no move pending
 * this changes nothing and the ratio is 1. */
SHERMAN_MORRISON_EXPORT SM_Status SM_delayedApply(SM_Delayed* Delayed, SM_DeterminantRatio* Ratio,
                                    SM_Failure* Failure);

/* Applies the pending moves (SM_delayedApply) and sets *Slater_inv to the
 * inverse held: Dim x Dim, columns Dim values apart, inside the storage,
 * valid until the next call that applies moves. At a break-down it is the
 * inverse without the pending moves, and the status says so. */
SHERMAN_MORRISON_EXPORT SM_Status SM_delayedInverse(SM_Delayed* Delayed, const double** Slater_inv,
                                      SM_Failure* Failure);

/* The number of moves accepted and not yet applied (0 for a null object). */
SHERMAN_MORRISON_EXPORT uint32_t SM_delayedPending(const SM_Delayed* Delayed);

/* Forgets the pending moves and the proposal: the current matrix is again
 * the one of the inverse last applied. For a program that gives up the
 * moves of a failed application. */
SHERMAN_MORRISON_EXPORT void SM_delayedDiscard(SM_Delayed* Delayed);

#ifdef __cplusplus
}
#endif

#endif /* SHERMAN_MORRISON_H */
