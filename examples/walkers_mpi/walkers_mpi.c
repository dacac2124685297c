/* Walkers shared out over MPI processes, each moving one column of its
 * matrix at a time: every move is proposed with its determinant ratio
 * (SM_delayedPropose, against the matrix with the accepted moves not yet
 * applied), kept with probability min(1, ratio^2), and the kept moves are
 * applied together once DELAY of them are pending. The accepted moves and
 * every walker's log |det| are summed over the processes with
 * MPI_Allreduce, and process 0 prints them.
 *
 * Each walker's moves come from a generator seeded by the walker's own
 * number, and its totals go to a slot of its own, summed in the walkers'
 * order: the output is the same for any number of processes.
 *
 *   mpirun -np 2 walkers_mpi [walkers [moves]]
 */
#include <math.h>
#include <mpi.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sherman_morrison.h>

enum { ORDER = 32, DELAY = 8 };
static const double THRESHOLD = 1e-8;

/* One walker: its own generator and its delayed updates. */
typedef struct Walker {
  uint64_t state;
  unsigned char* storage;
  SM_Delayed* delayed;
  long accepted;
  double log_det; /* log |det S| since the start (S = I: log |det| = 0) */
} Walker;

/* splitmix64: the next 64 random bits of the walker's own sequence. */
static uint64_t walker_bits(Walker* walker) {
  uint64_t z = (walker->state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

/* A uniform number in [0, 1). */
static double walker_uniform(Walker* walker) {
  return (double)(walker_bits(walker) >> 11) * 0x1.0p-53;
}

/* Starts walker `number` at S = I. Returns 0 on success. */
static int walker_start(Walker* walker, int number) {
  double identity[ORDER * ORDER] = {0};
  for (int i = 0; i < ORDER; i++) identity[i + ORDER * i] = 1.0;
  const size_t bytes = SM_delayedSize(ORDER, DELAY);
  walker->state = (uint64_t)number;
  walker->accepted = 0;
  walker->log_det = 0.0;
  walker->storage = malloc(bytes);
  if (walker->storage == NULL) return 1;
  return SM_delayedStart(walker->storage, bytes, identity, ORDER, ORDER, DELAY, THRESHOLD,
                         &walker->delayed, NULL) != SM_SUCCESS;
}

/* Adds the ratio of the moves just applied to the walker's log |det|. */
static void walker_note_applied(Walker* walker, SM_Status status, const SM_DeterminantRatio* r) {
  if (status == SM_SUCCESS) {
    walker->log_det += r->log_magnitude;
  } else { /* a break-down at application: the pending moves are given up */
    SM_delayedDiscard(walker->delayed);
  }
}

/* One proposal: a random column moved by a random vector of norm about
 * 0.8, kept with probability min(1, ratio^2). */
static void walker_step(Walker* walker) {
  double update[ORDER];
  const uint32_t column = 1 + (uint32_t)(walker_bits(walker) % ORDER);
  for (int i = 0; i < ORDER; i++) update[i] = (walker_uniform(walker) - 0.5) * 0.5;
  SM_DeterminantRatio ratio;
  if (SM_delayedPropose(walker->delayed, column, update, &ratio, NULL) != SM_SUCCESS) return;
  if (walker_uniform(walker) >= ratio.value * ratio.value) return; /* left: nothing to undo */
  SM_DeterminantRatio applied;
  const int applies = SM_delayedPending(walker->delayed) + 1 == DELAY;
  const SM_Status status = SM_delayedAccept(walker->delayed, &applied, NULL);
  walker->accepted++;
  if (applies) walker_note_applied(walker, status, &applied);
}

/* Applies what is still pending and releases the walker's storage. */
static void walker_finish(Walker* walker) {
  SM_DeterminantRatio applied;
  const SM_Status status = SM_delayedApply(walker->delayed, &applied, NULL);
  walker_note_applied(walker, status, &applied);
  free(walker->storage);
}

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  const int walkers = argc > 1 ? atoi(argv[1]) : 12;
  const int moves = argc > 2 ? atoi(argv[2]) : 400;

  /* One slot a walker: this process fills its walkers' and leaves the
   * others 0, which the sum over the processes keeps exact. */
  double* log_det = calloc((size_t)walkers, sizeof *log_det);
  double* all_log_det = calloc((size_t)walkers, sizeof *all_log_det);
  long accepted = 0, all_accepted = 0;
  int failed = log_det == NULL || all_log_det == NULL;
  for (int w = rank; w < walkers && !failed; w += size) {
    Walker walker;
    if (walker_start(&walker, w) != 0) {
      failed = 1;
      break;
    }
    for (int move = 0; move < moves; move++) walker_step(&walker);
    walker_finish(&walker);
    accepted += walker.accepted;
    log_det[w] = walker.log_det;
  }

  int any_failed = 0;
  MPI_Allreduce(&failed, &any_failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Allreduce(&accepted, &all_accepted, 1, MPI_LONG, MPI_SUM, MPI_COMM_WORLD);
  MPI_Allreduce(log_det, all_log_det, walkers, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
  if (rank == 0 && !any_failed) {
    double total = 0.0;
    for (int w = 0; w < walkers; w++) total += all_log_det[w];
    printf("%d walkers of order %d, %d moves each, delay %d\n", walkers, ORDER, moves, DELAY);
    printf("accepted moves: %ld\n", all_accepted);
    printf("sum of log |det S| over the walkers: %.17g\n", total);
  }
  free(log_det);
  free(all_log_det);
  MPI_Finalize();
  return any_failed;
}
