// Fault injection for end-to-end runs, loaded with LD_PRELOAD. It counts the
// calls of a few kinds and, at a chosen call, makes it fail or raises a signal
// just before it, so that a real run meets a failure at a chosen point.
//
//   INJECT_<KIND>=<N>:<action>[,<N>:<action>...]
//
//   KIND     MALLOC (malloc, calloc, realloc), NEW (operator new, new[]),
//            OPEN (open, openat), WRITE, CLOSE, FSTAT, GETCWD, SIGACTION
//            (SIGACTION is counted only when planned, and never traced)
//   action   fail          the Nth call fails with the kind's usual error
//                          (operator new throws std::bad_alloc)
//            fail=<errno>  the Nth call fails with that error number
//            signal=<sig>  the signal is raised before the Nth call, which
//                          then goes ahead
//            signal-inside=<sig>
//                          for MALLOC and NEW: the signal is raised as if
//                          inside the allocator; an allocation function
//                          called before the handler returns (the handler
//                          entering the allocator again) ends the process
//                          with status 99 and a notice on standard error
//            fault=<what>  the processor faults just before the Nth call:
//                          ill (an illegal instruction), segv (a store to
//                          address 0) or fpe (an integer division by zero)
//
//            short         the Nth write takes only half of the bytes offered
//                          (a write of one byte goes ahead whole)
//            interrupt     the Nth call fails with EINTR, as if a signal had
//                          cut it short before it took anything
//
//   INJECT_ONLY_FROM=<text>  counts only calls made from code in an image
//                            (executable or shared library) whose path holds
//                            <text>, e.g. the kernel's library.
//   INJECT_FROM_MAIN=1       numbers calls from the start of main, leaving
//                            out the runtime's and the constructors' calls.
//   INJECT_TRACE=<file>      counts every kind, planned or not, and appends
//                            one line per counted call to <file>:
//                              <KIND> <N> <caller image> <what> <details>
//                            with <what> the function called and as details
//                            MALLOC, NEW  <bytes>
//                            OPEN         <path>
//                            WRITE        <descriptor> <bytes> <file>
//                            CLOSE, FSTAT <descriptor> <file>
//                            GETCWD       <buffer size>
//                            <file> being what the descriptor is open on.
//
// Calls are numbered from 1 per kind, from the moment this library is set up:
// after the libraries it stands on, before the program's own constructors.
// A failing close releases the descriptor first, as Linux does. The malloc
// that an operator new makes on its behalf is not counted apart from it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>

namespace {

enum Kind { kMalloc, kNew, kOpen, kWrite, kClose, kFstat, kGetcwd, kSigaction, kKindCount };

enum class Fault { None, IllegalInstruction, Segmentation, IntegerDivide };

struct Injection {
  long call;
  bool fail;
  int error;
  int signal;
  Fault fault;
  bool shortWrite;
  bool insideAllocator;
};

// What a counted call is to do.
struct Verdict {
  bool fail = false;
  int error = 0;
  bool shortWrite = false;
};

// What the trace shows of a call beside its kind and number.
struct CallDetail {
  const char* what;
  long number = -1;        // bytes or buffer size; -1 for none
  int descriptor = -1;     // shown with the file it is open on; -1 for none
  const char* path = nullptr;
};

constexpr int kMostInjections = 16;

struct Plan {
  const char* variable;
  int usualError;
  bool traced;
  Injection injections[kMostInjections];
  int count;
  long calls;
};

Plan plans[kKindCount] = {
    {"INJECT_MALLOC", ENOMEM, true, {}, 0, 0}, {"INJECT_NEW", ENOMEM, true, {}, 0, 0},
    {"INJECT_OPEN", EACCES, true, {}, 0, 0},   {"INJECT_WRITE", ENOSPC, true, {}, 0, 0},
    {"INJECT_CLOSE", EIO, true, {}, 0, 0},     {"INJECT_FSTAT", EIO, true, {}, 0, 0},
    {"INJECT_GETCWD", ENOENT, true, {}, 0, 0}, {"INJECT_SIGACTION", EINVAL, false, {}, 0, 0},
};
const char* const kKindNames[kKindCount] = {"MALLOC", "NEW", "OPEN", "WRITE", "CLOSE", "FSTAT", "GETCWD",
                                            "SIGACTION"};
const char* onlyFrom = nullptr;
bool planned = false;  // set up; calls before that (runtime start-up) are not counted
bool counting = true;  // false until main starts when INJECT_FROM_MAIN is set
int traceDescriptor = -1;  // INJECT_TRACE's file, or -1
int busy = 0;  // inside our own bookkeeping: calls made meanwhile are not counted
// Set while a signal is raised as if inside the allocator.
volatile int insideAllocator = 0;

// An allocation function called while a signal raised "inside the
// allocator" is handled: in a real run that handler would be working on a
// heap in the middle of a change.
void refuseAllocatorReentry() {
  if (insideAllocator == 0) return;
  const char notice[] = "fault injection: the allocator was entered again from a signal handler\n";
  ssize_t ignored = ::syscall(SYS_write, 2, notice, sizeof notice - 1);
  (void)ignored;
  ::syscall(SYS_exit_group, 99);
}

// Parses a decimal number at `text`, leaving `text` after it.
long parseNumber(const char*& text) {
  long value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  return value;
}

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void parsePlan(Plan& plan) {
  const char* text = std::getenv(plan.variable);
  while (text != nullptr && *text != '\0' && plan.count < kMostInjections) {
    Injection injection{parseNumber(text), false, plan.usualError, 0, Fault::None, false, false};
    if (*text == ':') ++text;
    if (startsWith(text, "short")) {
      injection.shortWrite = true;
    } else if (startsWith(text, "interrupt")) {
      injection.fail = true;
      injection.error = EINTR;
    } else if (startsWith(text, "fail")) {
      injection.fail = true;
      text += 4;
      if (*text == '=') injection.error = static_cast<int>(parseNumber(++text));
    } else if (startsWith(text, "signal=")) {
      text += 7;
      injection.signal = static_cast<int>(parseNumber(text));
    } else if (startsWith(text, "signal-inside=")) {
      text += 14;
      injection.signal = static_cast<int>(parseNumber(text));
      injection.insideAllocator = true;
    } else if (startsWith(text, "fault=")) {
      text += 6;
      injection.fault = startsWith(text, "ill")    ? Fault::IllegalInstruction
                        : startsWith(text, "segv") ? Fault::Segmentation
                        : startsWith(text, "fpe")  ? Fault::IntegerDivide
                                                   : Fault::None;
    }
    plan.injections[plan.count++] = injection;
    while (*text != '\0' && *text != ',') ++text;
    if (*text == ',') ++text;
  }
}

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void makePlans() {
  for (Plan& plan : plans) parsePlan(plan);
  onlyFrom = std::getenv("INJECT_ONLY_FROM");
  if (onlyFrom != nullptr && *onlyFrom == '\0') onlyFrom = nullptr;
  counting = !isSet("INJECT_FROM_MAIN");
  planned = true;
}

volatile int zero = 0;
volatile int sink = 0;

void commit(Fault fault) {
  switch (fault) {
    case Fault::IllegalInstruction:
      __builtin_trap();
    case Fault::Segmentation:
      *reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(zero)) = 1;
      break;
    case Fault::IntegerDivide:
      sink = sink / zero;
      break;
    case Fault::None:
      break;
  }
}

const char* imageOf(const void* caller) {
  Dl_info image{};
  if (dladdr(caller, &image) == 0 || image.dli_fname == nullptr || *image.dli_fname == '\0') return nullptr;
  return image.dli_fname;
}

bool isCounted(const void* caller) {
  if (onlyFrom == nullptr) return true;
  const char* image = imageOf(caller);
  return image != nullptr && std::strstr(image, onlyFrom) != nullptr;
}

// The definition that this library stands in front of, looked up once.
template <typename Function>
Function nextDefinition(Function& slot, const char* name) {
  if (slot == nullptr) slot = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  return slot;
}

ssize_t (*nextWrite)(int, const void*, std::size_t) = nullptr;

// One line of the trace, assembled without the free store.
class TraceLine {
 public:
  void append(const char* text) {
    while (text != nullptr && *text != '\0' && used_ < sizeof text_ - 1) text_[used_++] = *text++;
  }
  void appendNumber(long value) {
    char digits[24];
    int count = 0;
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) append("-");
    while (count > 0 && used_ < sizeof text_ - 1) text_[used_++] = digits[--count];
  }
  const char* text() {
    text_[used_] = '\0';
    return text_;
  }
  void writeTo(int descriptor) {
    text_[used_++] = '\n';
    nextWrite(descriptor, text_, used_);
  }

 private:
  char text_[PATH_MAX + 256];
  std::size_t used_ = 0;
};

const char* baseNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void traceCall(Kind kind, long call, const void* caller, const CallDetail& detail) {
  TraceLine line;
  line.append(kKindNames[kind]);
  line.append(" ");
  line.appendNumber(call);
  line.append(" ");
  const char* image = imageOf(caller);
  line.append(image != nullptr ? baseNameOf(image) : "?");
  line.append(" ");
  line.append(detail.what);
  if (detail.descriptor >= 0) {
    line.append(" ");
    line.appendNumber(detail.descriptor);
  }
  if (detail.number >= 0) {
    line.append(" ");
    line.appendNumber(detail.number);
  }
  if (detail.descriptor >= 0) {
    TraceLine link;
    link.append("/proc/self/fd/");
    link.appendNumber(detail.descriptor);
    char target[PATH_MAX] = "?";
    const ssize_t length = readlink(link.text(), target, sizeof target - 1);
    target[length > 0 ? length : 1] = '\0';
    line.append(" ");
    line.append(target);
  }
  if (detail.path != nullptr) {
    line.append(" ");
    line.append(detail.path);
  }
  line.writeTo(traceDescriptor);
}

// Counts a call of `kind` made from `caller`, raises what is planned for it,
// and tells what the call is to do.
Verdict injectAt(Kind kind, const void* caller, const CallDetail& detail) {
  Verdict verdict;
  if (busy != 0 || !planned || !counting) return verdict;
  ++busy;
  Plan& plan = plans[kind];
  const bool tracing = traceDescriptor >= 0 && plan.traced;
  if ((plan.count > 0 || tracing) && isCounted(caller)) {
    const long call = ++plan.calls;
    if (tracing) traceCall(kind, call, caller, detail);
    for (int i = 0; i < plan.count; ++i) {
      const Injection& injection = plan.injections[i];
      if (injection.call != call) continue;
      if (injection.fail) {
        verdict.fail = true;
        verdict.error = injection.error;
      }
      verdict.shortWrite = verdict.shortWrite || injection.shortWrite;
      if (injection.signal != 0 || injection.fault != Fault::None) {
        --busy;  // the handler's own calls count like any others
        if (injection.insideAllocator) insideAllocator = 1;
        if (injection.signal != 0) raise(injection.signal);
        insideAllocator = 0;
        commit(injection.fault);
        ++busy;
      }
    }
  }
  --busy;
  return verdict;
}

// For the calls that only fail or go ahead: true when this one is to fail,
// with `error` set to its error number.
bool injectAt(Kind kind, const void* caller, int& error, const CallDetail& detail) {
  const Verdict verdict = injectAt(kind, caller, detail);
  if (verdict.fail) error = verdict.error;
  return verdict.fail;
}

// The allocators are looked up on first use. dlsym may itself ask for a few
// bytes meanwhile; those come from a small static arena and are never freed.
using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);
using FreeFunction = void (*)(void*);

MallocFunction nextMalloc = nullptr;
CallocFunction nextCalloc = nullptr;
ReallocFunction nextRealloc = nullptr;
FreeFunction nextFree = nullptr;
bool resolving = false;

alignas(std::max_align_t) char arena[16384];
std::size_t arenaUsed = 0;

void* fromArena(std::size_t bytes) {
  const std::size_t rounded = (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  if (arenaUsed + rounded > sizeof arena) return nullptr;
  void* block = arena + arenaUsed;
  arenaUsed += rounded;
  std::memset(block, 0, rounded);
  return block;
}

bool isFromArena(const void* block) {
  return block >= static_cast<const void*>(arena) && block < static_cast<const void*>(arena + sizeof arena);
}

bool resolveAllocators() {
  if (nextFree != nullptr) return true;
  if (resolving) return false;
  resolving = true;
  nextDefinition(nextMalloc, "malloc");
  nextDefinition(nextCalloc, "calloc");
  nextDefinition(nextRealloc, "realloc");
  nextDefinition(nextFree, "free");
  resolving = false;
  return true;
}

bool failsAllocation(const void* caller, const char* what, std::size_t bytes) {
  int error = 0;
  CallDetail detail{what};
  detail.number = static_cast<long>(bytes);
  if (!injectAt(kMalloc, caller, error, detail)) return false;
  errno = error;
  return true;
}

void* allocate(std::size_t bytes) {
  if (!resolveAllocators()) return fromArena(bytes);
  return nextMalloc(bytes);
}

}  // namespace

extern "C" {

void* malloc(std::size_t bytes) {
  refuseAllocatorReentry();
  if (failsAllocation(__builtin_return_address(0), "malloc", bytes)) return nullptr;
  return allocate(bytes);
}

void* calloc(std::size_t count, std::size_t size) {
  refuseAllocatorReentry();
  if (!resolveAllocators()) return fromArena(count * size);
  if (failsAllocation(__builtin_return_address(0), "calloc", count * size)) return nullptr;
  return nextCalloc(count, size);
}

void* realloc(void* block, std::size_t bytes) {
  refuseAllocatorReentry();
  if (failsAllocation(__builtin_return_address(0), "realloc", bytes)) return nullptr;
  if (!resolveAllocators() || isFromArena(block)) {
    void* moved = allocate(bytes);
    if (moved != nullptr && block != nullptr)
      std::memcpy(moved, block, std::min<std::size_t>(bytes, arena + sizeof arena - static_cast<char*>(block)));
    return moved;
  }
  return nextRealloc(block, bytes);
}

void free(void* block) {
  refuseAllocatorReentry();
  if (block == nullptr || isFromArena(block)) return;
  if (resolveAllocators()) nextFree(block);
}

}  // extern "C"

namespace {

using NewFunction = void* (*)(std::size_t);
NewFunction nextNew = nullptr;
NewFunction nextNewArray = nullptr;

// The next operator new does the allocating, so that whatever the matching
// delete expects is what it gets. The malloc it makes for the request is the
// same request, and is not counted again.
void* allocateObject(NewFunction& next, const char* name, const char* what, std::size_t bytes,
                     const void* caller) {
  refuseAllocatorReentry();
  int error = 0;
  CallDetail detail{what};
  detail.number = static_cast<long>(bytes);
  if (injectAt(kNew, caller, error, detail)) throw std::bad_alloc();
  NewFunction allocator = nextDefinition(next, name);
  ++busy;
  struct Leave {
    ~Leave() { --busy; }
  } leave;
  return allocator(bytes);
}

int failWith(int error) {
  errno = error;
  return -1;
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

mode_t modeArgument(int flags, std::va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// Looked up when the library is set up, so that a first call inside a signal
// handler does not have to.
OpenFunction nextOpen = nullptr;
OpenFunction nextOpen64 = nullptr;
OpenAtFunction nextOpenAt = nullptr;
OpenAtFunction nextOpenAt64 = nullptr;
int (*nextClose)(int) = nullptr;
int (*nextSigaction)(int, const struct sigaction*, struct sigaction*) = nullptr;
int (*nextFstat)(int, struct stat*) = nullptr;
int (*nextFstat64)(int, struct stat64*) = nullptr;
char* (*nextGetcwd)(char*, std::size_t) = nullptr;

[[gnu::constructor]] void setUp() {
  resolveAllocators();
  nextDefinition(nextNew, "_Znwm");
  nextDefinition(nextNewArray, "_Znam");
  nextDefinition(nextOpen, "open");
  nextDefinition(nextOpen64, "open64");
  nextDefinition(nextOpenAt, "openat");
  nextDefinition(nextOpenAt64, "openat64");
  nextDefinition(nextWrite, "write");
  nextDefinition(nextClose, "close");
  nextDefinition(nextFstat, "fstat");
  nextDefinition(nextFstat64, "fstat64");
  nextDefinition(nextGetcwd, "getcwd");
  nextDefinition(nextSigaction, "sigaction");
  ++busy;  // the environment is read without counting
  makePlans();
  if (const char* trace = std::getenv("INJECT_TRACE"); trace != nullptr && *trace != '\0')
    traceDescriptor = nextOpen(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  --busy;
}

// With INJECT_FROM_MAIN, the count starts when the runtime hands over to
// main: main is entered through this library's stand-in.
using MainFunction = int (*)(int, char**, char**);
using StartMainFunction = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);

MainFunction programMain = nullptr;

int countedMain(int argc, char** argv, char** envp) {
  counting = true;
  return programMain(argc, argv, envp);
}

}  // namespace

extern "C" int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(),
                                 void (*fini)(), void (*loaderFini)(), void* stackEnd) {
  static StartMainFunction nextStartMain = nullptr;
  programMain = main;
  return nextDefinition(nextStartMain, "__libc_start_main")(countedMain, argc, argv, init, fini,
                                                           loaderFini, stackEnd);
}

#define OPEN_INTERPOSER(name, next)                                                        \
  extern "C" int name(const char* path, int flags, ...) {                                  \
    std::va_list arguments;                                                                \
    va_start(arguments, flags);                                                            \
    const mode_t mode = modeArgument(flags, arguments);                                    \
    va_end(arguments);                                                                     \
    int error = 0;                                                                         \
    CallDetail detail{#name};                                                              \
    detail.path = path;                                                                    \
    if (injectAt(kOpen, __builtin_return_address(0), error, detail)) return failWith(error); \
    return nextDefinition(next, #name)(path, flags, mode);                                 \
  }

#define OPENAT_INTERPOSER(name, next)                                                      \
  extern "C" int name(int directory, const char* path, int flags, ...) {                   \
    std::va_list arguments;                                                                \
    va_start(arguments, flags);                                                            \
    const mode_t mode = modeArgument(flags, arguments);                                    \
    va_end(arguments);                                                                     \
    int error = 0;                                                                         \
    CallDetail detail{#name};                                                              \
    detail.path = path;                                                                    \
    if (injectAt(kOpen, __builtin_return_address(0), error, detail)) return failWith(error); \
    return nextDefinition(next, #name)(directory, path, flags, mode);                      \
  }

OPEN_INTERPOSER(open, nextOpen)
OPEN_INTERPOSER(open64, nextOpen64)
OPENAT_INTERPOSER(openat, nextOpenAt)
OPENAT_INTERPOSER(openat64, nextOpenAt64)

void* operator new(std::size_t bytes) {
  return allocateObject(nextNew, "_Znwm", "new", bytes, __builtin_return_address(0));
}
void* operator new[](std::size_t bytes) {
  return allocateObject(nextNewArray, "_Znam", "new[]", bytes, __builtin_return_address(0));
}

extern "C" ssize_t write(int descriptor, const void* bytes, std::size_t count) {
  CallDetail detail{"write"};
  detail.descriptor = descriptor;
  detail.number = static_cast<long>(count);
  const Verdict verdict = injectAt(kWrite, __builtin_return_address(0), detail);
  if (verdict.fail) return failWith(verdict.error);
  if (verdict.shortWrite && count > 1) count /= 2;
  return nextDefinition(nextWrite, "write")(descriptor, bytes, count);
}

// Linux releases the descriptor whatever close reports (EBADF aside), so an
// injected failure closes it too.
extern "C" int close(int descriptor) {
  int error = 0;
  CallDetail detail{"close"};
  detail.descriptor = descriptor;
  if (!injectAt(kClose, __builtin_return_address(0), error, detail))
    return nextDefinition(nextClose, "close")(descriptor);
  if (error != EBADF) nextDefinition(nextClose, "close")(descriptor);
  return failWith(error);
}

#define FSTAT_INTERPOSER(name, Status, next)                                               \
  extern "C" int name(int descriptor, struct Status* status) {                             \
    int error = 0;                                                                         \
    CallDetail detail{#name};                                                              \
    detail.descriptor = descriptor;                                                        \
    if (injectAt(kFstat, __builtin_return_address(0), error, detail)) return failWith(error); \
    return nextDefinition(next, #name)(descriptor, status);                                \
  }

FSTAT_INTERPOSER(fstat, stat, nextFstat)
FSTAT_INTERPOSER(fstat64, stat64, nextFstat64)

extern "C" char* getcwd(char* buffer, std::size_t size) {
  int error = 0;
  CallDetail detail{"getcwd"};
  detail.number = static_cast<long>(size);
  if (injectAt(kGetcwd, __builtin_return_address(0), error, detail)) {
    errno = error;
    return nullptr;
  }
  return nextDefinition(nextGetcwd, "getcwd")(buffer, size);
}

// Counted only when planned: its signals stand for ones that arrive while a
// handler is being exchanged.
extern "C" int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
  int error = 0;
  CallDetail detail{"sigaction"};
  if (injectAt(kSigaction, __builtin_return_address(0), error, detail)) return failWith(error);
  return nextDefinition(nextSigaction, "sigaction")(signal, action, previous);
}
