// Fault probe: starts a run the way the program does and then commits the
// fault named by its argument, so that the fatal-signal handler meets real
// processor faults and signals of every kind it tells apart.
//
//   fault_probe <fault>
#include <fenv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "process/RunLifecycle.hpp"

namespace {

volatile int integerOne = 1;
volatile int integerZero = 0;
volatile double floatZero = 0.0;
volatile double sink = 0.0;
volatile bool deeper = true;

void storeThroughNull() { *static_cast<volatile int*>(nullptr) = 1; }

// Jumps to a readable page that may not be executed: the fault is taken at
// the page's first byte, which holds the BOUND opcode.
void executeBoundOpcodePage() {
  const long page = sysconf(_SC_PAGESIZE);
  void* code = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  std::memset(code, 0x62, page);
  mprotect(code, page, PROT_READ);
  reinterpret_cast<void (*)()>(code)();
}

// Jumps to an address that holds nothing: the instruction cannot be read.
void executeUnmapped() { reinterpret_cast<void (*)()>(static_cast<std::uintptr_t>(8))(); }

[[gnu::noinline]] int recurseForever(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (!deeper) return frame[0];
  return recurseForever(depth + 1) + frame[0];
}

void divideIntegerByZero() { sink = integerOne / integerZero; }

void trapFloat(int exception, double (*operation)()) {
  feenableexcept(exception);
  sink = operation();
}

struct Fault {
  const char* name;
  void (*commit)();
};

const Fault kFaults[] = {
    {"null-store", storeThroughNull},
    {"bound-opcode", executeBoundOpcodePage},
    {"unmapped-instruction", executeUnmapped},
    {"stack-overflow", [] { sink = recurseForever(0); }},
    {"illegal-instruction", [] { __builtin_trap(); }},
    {"integer-divide", divideIntegerByZero},
    {"float-divide", [] { trapFloat(FE_DIVBYZERO, [] { return 1.0 / floatZero; }); }},
    {"float-invalid", [] { trapFloat(FE_INVALID, [] { return floatZero / floatZero; }); }},
    {"float-overflow", [] { trapFloat(FE_OVERFLOW, [] { return 1e308 * (10.0 + floatZero); }); }},
    {"float-underflow", [] { trapFloat(FE_UNDERFLOW, [] { return 1e-308 * (1e-10 + floatZero); }); }},
    {"float-inexact", [] { trapFloat(FE_INEXACT, [] { return 1.0 / (3.0 + floatZero); }); }},
    {"sent-fpe", [] { raise(SIGFPE); }},
    {"quit", [] { raise(SIGQUIT); }},
    {"abort", [] { std::abort(); }},
};

}  // namespace

int main(int argc, char** argv) {
  startRun(argc, argv);
  for (const Fault& fault : kFaults)
    if (argc > 1 && std::strcmp(argv[1], fault.name) == 0) fault.commit();
  return finishRun();
}
