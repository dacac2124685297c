// The pool: one record a worker thread, a mutex that gives batches their
// turns, and the fork handlers that keep both usable in a child process.
#include "WorkerPool.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "ThreadPlaces.hpp"
#include "Waiting.hpp"

namespace sm_batch {
namespace {

// One worker thread; workers[k] runs part k + 1, in a cache line of its own.
struct alignas(64) Worker {
  pthread_t thread{};
  unsigned part = 0;
  // The word the worker sleeps on once it has spun its while, raised by a
  // run that needs it while it sleeps (a run wakes only the workers it
  // needs: the others, woken, would spin after it and take cores from the
  // run's own threads). `sleeping` is written only on the way to sleep and
  // back, so the caller's look at it at every run stays in its cache.
  alignas(64) WaitWord wake;
  std::atomic<bool> sleeping{false};
  // 1 while the worker looks at a run or works in it, written by the worker
  // alone: the caller ends a run once every worker's word is 0 after the
  // run closed. A word a worker, rather than one count that all of them
  // change at once, each waiting for the cache line in turn.
  alignas(64) WaitWord inside;
  // The run's state when the thread was started.
  std::uint64_t startState = 0;
  bool alive = false;
  ThreadScratch scratch;
};

// The current run, in one cache line that the caller writes once a run and
// every spinning worker watches: a run reaches all of them in one transfer
// of the line, with everything they need to join it. Written before the
// run opens, and left alone until every worker that joined is out.
struct alignas(64) RunCall {
  // 2 · the run's number (counted from 1), + 1 while the run is open: from
  // the call of the workers until the calling thread has seen every item
  // taken. A worker that wakes after that (descheduled, or asleep) has
  // nothing to do and stays out: a run never waits for a thread that has
  // not joined it. Joining raises the worker's `inside` and then looks at
  // `state`; closing lowers `state` and then looks at every worker's
  // `inside` (all sequentially consistent): a worker either sees the run
  // closed, or the caller waits for it.
  std::atomic<std::uint64_t> state{0};
  std::atomic<unsigned> parts{0};
  PartJob job = nullptr;
  void* context = nullptr;

  static bool isOpen(std::uint64_t state) noexcept { return (state & 1) != 0; }
  static std::uint64_t runOf(std::uint64_t state) noexcept { return state >> 1; }
};

struct Pool {
  pthread_mutex_t turn = PTHREAD_MUTEX_INITIALIZER;
  // Records outlive their threads (a fork or a failed start): a thread
  // started again in the same place takes over the scratch.
  std::vector<std::unique_ptr<Worker>> workers;
  unsigned alive = 0;
  // Workers running when the system last refused one: no more are asked
  // for until releasePool() or a fork.
  unsigned refusedAt = UINT_MAX;
  Shares shares;
  std::atomic<bool> stopping{false};
  RunCall call;
};

Pool* pool = nullptr;

// Waits for `state` to move from `seen`: spins on the run's line until
// `deadline`, then sleeps on the worker's own word. Returns the new state.
std::uint64_t awaitCall(Worker& self, std::uint64_t seen,
                        std::chrono::steady_clock::time_point deadline) noexcept {
  std::atomic<std::uint64_t>& state = pool->call.state;
  const auto moved = [&] { return state.load(std::memory_order_acquire) != seen; };
  while (!spinUntil(moved, deadline)) {
    // A Dekker pair with the caller's opening of a run and its look at
    // `sleeping`: either this look sees the run, or the caller sees the
    // worker asleep and raises its word (which the futex then finds
    // changed).
    const std::uint32_t word = self.wake.load();
    self.sleeping.store(true, std::memory_order_seq_cst);
    if (state.load(std::memory_order_seq_cst) == seen) self.wake.sleepWhile(word);
    self.sleeping.store(false, std::memory_order_relaxed);
  }
  return state.load(std::memory_order_acquire);
}

void* workerMain(void* argument) {
  Worker& self = *static_cast<Worker*>(argument);
  RunCall& call = pool->call;
  std::uint64_t seen = self.startState;
  // A worker late for one run may find the next one open, and join it
  // once: it was called for that one too.
  std::uint64_t joined = 0;
  auto deadline = spinDeadline();
  for (;;) {
    seen = awaitCall(self, seen, deadline);
    if (pool->stopping.load(std::memory_order_acquire)) return nullptr;
    // A run closing, or one on fewer threads, leaves this worker spinning
    // out the while it had.
    if (!RunCall::isOpen(seen) || self.part >= call.parts.load(std::memory_order_relaxed))
      continue;
    self.inside.store(1);
    const std::uint64_t now = call.state.load(std::memory_order_seq_cst);
    if (RunCall::isOpen(now) && RunCall::runOf(now) != joined &&
        self.part < call.parts.load(std::memory_order_relaxed)) {
      joined = RunCall::runOf(now);
      call.job(call.context, self.part, self.scratch);
    }
    self.inside.store(0);
    deadline = spinDeadline();
  }
}

// Signals a fault raises stay open: blocked, the kernel would end the
// process without running the program's handler.
void blockAsynchronousSignals(sigset_t& previous) {
  sigset_t blocked;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_SETMASK, &blocked, &previous);
}

// Starts the thread of workers[index], making the record if need be; false
// if either cannot be had.
bool startWorker(unsigned index) noexcept {
  try {
    if (index == pool->workers.size()) pool->workers.push_back(std::make_unique<Worker>());
  } catch (...) {
    return false;
  }
  Worker& worker = *pool->workers[index];
  worker.part = index + 1;
  worker.startState = pool->call.state.load(std::memory_order_relaxed);
  // Workers inherit the caller's signal mask: the process's signals are
  // then delivered to its own threads only.
  sigset_t previous;
  blockAsynchronousSignals(previous);
  int failed = -1;
  pthread_attr_t bound;
  cpu_set_t place;
  if (placeForPart(worker.part, place) && pthread_attr_init(&bound) == 0) {
    if (pthread_attr_setaffinity_np(&bound, sizeof place, &place) == 0)
      failed = pthread_create(&worker.thread, &bound, workerMain, &worker);
    pthread_attr_destroy(&bound);
  }
  // A place the system refuses (a cpuset changed since OpenMP read it)
  // leaves the worker where the caller is.
  if (failed != 0) failed = pthread_create(&worker.thread, nullptr, workerMain, &worker);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  worker.alive = failed == 0;
  return worker.alive;
}

// Fork: the prepare handler holds the turn, so no batch is half done in the
// child; the child has none of the workers, and starts new ones in their
// records on its first batch.
void holdForFork() { pthread_mutex_lock(&pool->turn); }
void releaseAfterFork() { pthread_mutex_unlock(&pool->turn); }
void resetInChild() {
  for (auto& worker : pool->workers) worker->alive = false;
  pool->alive = 0;
  pool->refusedAt = UINT_MAX;
  pool->shares.forget();  // the new threads have shown nothing yet
  pthread_mutex_init(&pool->turn, nullptr);
}

Pool* createPool() noexcept {
  Pool* made = new (std::nothrow) Pool;
  if (made == nullptr) return nullptr;
  pool = made;
  if (pthread_atfork(holdForFork, releaseAfterFork, resetInChild) != 0) {
    pool = nullptr;  // a child could not start its own threads: keep to the caller's
    delete made;
  }
  return pool;
}

// Made on first use and never destroyed: threads may still run when the
// process ends.
Pool* thePool() noexcept {
  static Pool* const made = createPool();
  return made;
}

// Until every live worker's `inside` is 0. Each word is looked at once
// before any is waited on: the loads go out together, where waiting on
// each in turn would pay the transfer of one line after another.
void awaitWorkersOut() noexcept {
  unsigned first = 0;
  while (first < pool->alive) {
    bool out = true;
    for (unsigned k = first; k < pool->alive; ++k) out &= pool->workers[k]->inside.load() == 0;
    if (out) return;
    while (first < pool->alive && pool->workers[first]->inside.load() == 0) ++first;
    if (first < pool->alive) pool->workers[first]->inside.awaitZero();
  }
}

}  // namespace

PoolTurn::PoolTurn(unsigned wanted) noexcept {
  if (wanted <= 1 || thePool() == nullptr) return;
  pthread_mutex_lock(&pool->turn);
  held_ = true;
  const unsigned workers = wanted - 1;
  while (pool->alive < workers && pool->alive < pool->refusedAt) {
    if (!startWorker(pool->alive)) {
      pool->refusedAt = pool->alive;
      break;
    }
    ++pool->alive;
  }
  threads_ = 1 + (pool->alive < workers ? pool->alive : workers);
  // Without room for a share each, the run takes the threads it has room for.
  if (!pool->shares.reserve(threads_))
    threads_ = pool->shares.capacity() > 1 ? pool->shares.capacity() : 1;
}

PoolTurn::~PoolTurn() {
  if (held_) pthread_mutex_unlock(&pool->turn);
}

Shares& PoolTurn::shares() noexcept { return pool->shares; }

void PoolTurn::run(PartJob job, void* context, ThreadScratch& callerScratch) noexcept {
  RunCall& call = pool->call;
  call.job = job;
  call.context = context;
  call.parts.store(threads_, std::memory_order_relaxed);
  // The next run's number, open.
  const std::uint64_t opened = call.state.load(std::memory_order_relaxed) + 3;
  call.state.store(opened, std::memory_order_release);
  // The other half of the pair in awaitCall: a worker not seen asleep here
  // sees the run.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const unsigned called = threads_ - 1;
  for (unsigned k = 0; k < called; ++k) {
    Worker& worker = *pool->workers[k];
    if (worker.sleeping.load(std::memory_order_relaxed)) worker.wake.add(1);
  }
  // Part 0 takes its own share and then whatever is left of the others'.
  job(context, 0, callerScratch);
  call.state.store(opened - 1, std::memory_order_seq_cst);
  // Any live worker may be inside: one called for an earlier run may wake
  // only now, and looks at this one.
  awaitWorkersOut();
}

void releasePool() noexcept {
  if (thePool() == nullptr) return;
  pthread_mutex_lock(&pool->turn);
  pool->stopping.store(true, std::memory_order_release);
  pool->call.state.fetch_add(2, std::memory_order_release);
  for (unsigned k = 0; k < pool->alive; ++k) pool->workers[k]->wake.add(1);
  for (unsigned k = 0; k < pool->alive; ++k) pthread_join(pool->workers[k]->thread, nullptr);
  pool->workers.clear();
  pool->shares.forget();
  pool->alive = 0;
  pool->refusedAt = UINT_MAX;
  pool->stopping.store(false, std::memory_order_relaxed);
  pthread_mutex_unlock(&pool->turn);
}

}  // namespace sm_batch
