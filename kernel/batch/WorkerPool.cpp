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

#include "Waiting.hpp"

namespace sm_batch {
namespace {

// One worker thread; workers[k] runs part k + 1. Its own cache line and
// its own word to watch: a run wakes only the workers it needs, and the
// others, asleep, stay so (woken at every run, they would spin after it and
// take cores from the run's own threads).
struct alignas(64) Worker {
  pthread_t thread{};
  unsigned part = 0;
  // Raised by the caller for every run the worker joins.
  alignas(64) WaitWord call;
  // 1 while the worker looks at a run or works in it, written by the worker
  // alone: the caller ends a run once every worker's word is 0 after the
  // run closed. A word a worker, rather than one count that all of them
  // change at once, each waiting for the cache line in turn.
  alignas(64) WaitWord inside;
  // What `call` held when the thread was started.
  std::uint32_t startCall = 0;
  bool alive = false;
  ThreadScratch scratch;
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
  // The current run, written before it opens.
  PartJob job = nullptr;
  void* context = nullptr;
  unsigned parts = 0;
  std::uint64_t number = 0;  // of the run, counted from 1
  std::atomic<bool> stopping{false};
  // Open from the call of the workers until the calling thread has seen
  // every item taken. A worker that wakes after that (descheduled, or
  // asleep) has nothing to do and stays out: a run never waits for a
  // thread that has not joined it. Joining raises the worker's `inside`
  // and then looks at `open`; closing clears `open` and then looks at every
  // worker's `inside` (all sequentially consistent): a worker either sees
  // the run closed, or the caller waits for it.
  alignas(64) std::atomic<bool> open{false};
};

Pool* pool = nullptr;

void* workerMain(void* argument) {
  Worker& self = *static_cast<Worker*>(argument);
  std::uint32_t seen = self.startCall;
  // A worker late for one run may find the next one open, and join it
  // once: it was called for that one too.
  std::uint64_t joined = 0;
  for (;;) {
    seen = self.call.awaitChange(seen);
    if (pool->stopping.load(std::memory_order_acquire)) return nullptr;
    self.inside.store(1);
    if (pool->open.load(std::memory_order_seq_cst) && pool->number != joined &&
        self.part < pool->parts) {
      joined = pool->number;
      pool->job(pool->context, self.part, self.scratch);
    }
    self.inside.store(0);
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
  worker.startCall = worker.call.load();
  // Workers inherit the caller's signal mask: the process's signals are
  // then delivered to its own threads only.
  sigset_t previous;
  blockAsynchronousSignals(previous);
  const int failed = pthread_create(&worker.thread, nullptr, workerMain, &worker);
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
  pool->job = job;
  pool->context = context;
  pool->parts = threads_;
  ++pool->number;
  pool->open.store(true, std::memory_order_seq_cst);
  const unsigned called = threads_ - 1;
  for (unsigned k = 0; k < called; ++k) pool->workers[k]->call.raise();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (unsigned k = 0; k < called; ++k) pool->workers[k]->call.wakeIfAsleep();
  // Part 0 takes its own share and then whatever is left of the others'.
  job(context, 0, callerScratch);
  pool->open.store(false, std::memory_order_seq_cst);
  // Any live worker may be inside: one called for an earlier run may wake
  // only now, and looks at this one.
  for (unsigned k = 0; k < pool->alive; ++k) pool->workers[k]->inside.awaitZero();
}

void releasePool() noexcept {
  if (thePool() == nullptr) return;
  pthread_mutex_lock(&pool->turn);
  pool->stopping.store(true, std::memory_order_release);
  for (unsigned k = 0; k < pool->alive; ++k) pool->workers[k]->call.add(1);
  for (unsigned k = 0; k < pool->alive; ++k) pthread_join(pool->workers[k]->thread, nullptr);
  pool->workers.clear();
  pool->shares.forget();
  pool->alive = 0;
  pool->refusedAt = UINT_MAX;
  pool->stopping.store(false, std::memory_order_relaxed);
  pthread_mutex_unlock(&pool->turn);
}

}  // namespace sm_batch
