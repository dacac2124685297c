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

/* The SM_ entries are exported from the kernel's shared library, whose
 * other symbols stay hidden. */
#if defined(__GNUC__)
#define SM_EXPORT __attribute__((visibility("default")))
#else
#define SM_EXPORT
#endif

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
void MaponiA3(double* Slater_inv, uint32_t Dim, uint32_t N_updates,
              const double* Updates, const uint32_t* Updates_index);

/* The same computation with every argument passed by address, as a Fortran
 * caller passes it through bind(C): the counts by address, each array by the
 * address of a descriptor record. Only a record's first member, the array's
 * base address, is read, so a plain variable holding that address serves as
 * well. The arrays must be contiguous: strides in a record are ignored. */
void MaponiA3_f(const void* linSlater_inv, const uint32_t* Dim,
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
SM_EXPORT SM_Status SM_update(double* Slater_inv, uint32_t Slater_inv_ld, uint32_t Dim,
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
SM_EXPORT size_t SM_updateWorkspaceSize(uint32_t Slater_inv_ld, uint32_t Dim,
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
SM_EXPORT SM_Status SM_updateInWorkspace(double* Slater_inv, uint32_t Slater_inv_ld,
                                         uint32_t Dim, uint32_t N_updates,
                                         const double* Updates, uint32_t Updates_ld,
                                         const uint32_t* Updates_index, double Threshold,
                                         SM_DeterminantRatio* Ratio, SM_Failure* Failure,
                                         void* Workspace, size_t Workspace_bytes);

/* A short English text for each status, such as "break-down"; "unknown
 * status" for any other value. The text is static: never release it. */
SM_EXPORT const char* SM_statusText(SM_Status status);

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
SM_EXPORT SM_Status SM_updateBatch(const SM_Problem* Problems, SM_Outcome* Outcomes,
                                   size_t N_problems, int32_t N_threads);

/* Ends the batch's idle threads and releases their scratch, and the
 * calling thread's own; waits for a batch running at the time. Another
 * thread that ran batches keeps its scratch until it ends. The next batch
 * starts threads again, and asks the system again for any it refused. */
SM_EXPORT void SM_releaseBatchScratch(void);

#ifdef __cplusplus
}
#endif

#endif /* SHERMAN_MORRISON_H */
