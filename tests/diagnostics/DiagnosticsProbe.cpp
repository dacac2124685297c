// A small program the diagnostics tests run in child processes:
//   report N [TEXT | UNIT PATH]  issue message N, then say "returned" and write
//                                "later" to standard error
//   io N UNIT PATH ERROR         report a file failure
//   chain                        message 174 through three noinline routines,
//                                after printing their call lines
//   deep DEPTH                   message 41 under DEPTH nested calls
//   storage                      a driver array whose byte size overflows
//   unit PATH                    one ended line on a unit, then message 41
//   nobuffer                     message 41 when no page can be had
//   badframe                     message 76 beneath a frame the unwinder
//                                faults on, then SIGUSR1 to its own handler
//   segv | iofatal               start the run as the program does, then a
//                                SIGSEGV or a file failure
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/Diagnostics.hpp"
#include "diagnostics/Storage.hpp"
#include "process/RunLifecycle.hpp"
#include "traceback/Traceback.hpp"
#include "units/Units.hpp"

namespace {

void say(const std::string& text) {
  const std::string line = text + "\n";
  if (write(1, line.data(), line.size()) < 0) _exit(120);
}

int number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

// Limits the address space to what is mapped now, so that no new page can
// be had.
void leaveNoAddressSpace() {
  FILE* status = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (status == nullptr || std::fscanf(status, "%lu", &pages) != 1) _exit(122);
  std::fclose(status);
  const rlim_t bytes = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
  const rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(123);
}

}  // namespace

// The traceback tests look for these link-level names and their lines.
__attribute__((noinline)) void chainInner() {
  say("chainInner " + std::to_string(__LINE__ + 1));
  reportDiagnostic(174, "segmentation fault occurred");
  asm volatile("");
}

__attribute__((noinline)) void chainMiddle() {
  say("chainMiddle " + std::to_string(__LINE__ + 1));
  chainInner();
  asm volatile("");
}

__attribute__((noinline)) void chainOuter() {
  say("chainOuter " + std::to_string(__LINE__ + 1));
  chainMiddle();
  asm volatile("");
}

__attribute__((noinline)) int descend(int depth) {
  if (depth == 0) reportDiagnostic(41);
  else descend(depth - 1);
  asm volatile("");
  return depth;
}

__attribute__((noinline)) void requestHugeArray() {
  allocateArray({INT64_C(1) << 40, INT64_C(1) << 40}, 8);
  asm volatile("");
}

__attribute__((noinline)) void faultHere(volatile int* nowhere) {
  *nowhere = 1;
  asm volatile("");
}

// Calls the routine in %rdi with %rbx pointing nowhere and its own frame
// described as found at %rbx: unwinding through it reads address 0.
extern "C" void callUnderBadFrame(void (*routine)());
asm(R"(
  .text
  .globl callUnderBadFrame
  .type callUnderBadFrame, @function
callUnderBadFrame:
  .cfi_startproc
  pushq %rbx
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %rbx, 0
  movq $8, %rbx
  .cfi_def_cfa %rbx, 0
  call *%rdi
  .cfi_def_cfa %rsp, 16
  popq %rbx
  .cfi_adjust_cfa_offset -8
  .cfi_restore %rbx
  ret
  .cfi_endproc
  .size callUnderBadFrame, .-callUnderBadFrame
)");

__attribute__((noinline)) void reportBeneathBadFrame() {
  reportDiagnostic(76);
  asm volatile("");
}

extern "C" void sayHandlerKept(int) {
  const char text[] = "handler kept\n";
  if (write(1, text, sizeof text - 1) < 0) _exit(120);
}

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string command = argv[1];
  if (command == "report" && argc >= 3) {
    prepareTraceback();
    const unsigned message = static_cast<unsigned>(number(argv[2]));
    if (argc == 3) reportDiagnostic(message);
    else if (argc == 4) reportDiagnostic(message, argv[3]);
    else reportDiagnostic(message, number(argv[3]), argv[4]);
    say("returned");
    const char* lang = std::getenv("LANG");
    say(std::string("LANG=") + (lang != nullptr ? lang : "(unset)"));
    const char later[] = "later\n";
    if (write(2, later, sizeof later - 1) < 0) return 121;
    return 0;
  }
  if (command == "io" && argc == 6) {
    prepareTraceback();
    reportIoFailure(static_cast<unsigned>(number(argv[2])), number(argv[3]), argv[4], number(argv[5]));
  }
  if (command == "chain") {
    prepareTraceback();
    chainOuter();
  }
  if (command == "deep" && argc == 3) {
    prepareTraceback();
    descend(number(argv[2]));
  }
  if (command == "storage") {
    prepareTraceback();
    requestHugeArray();
  }
  if (command == "unit" && argc == 3) {
    prepareTraceback();
    openUnit(2000, argv[2]);
    writeField(2000, 1.0);
    endRecord(2000);
    reportDiagnostic(41);
  }
  if (command == "nobuffer") {
    prepareTraceback();
    leaveNoAddressSpace();
    reportDiagnostic(41);
  }
  if (command == "badframe") {
    prepareTraceback();
    signal(SIGUSR1, sayHandlerKept);
    callUnderBadFrame(reportBeneathBadFrame);
    raise(SIGUSR1);
    return 0;
  }
  if (command == "segv") {
    startRun(argc, argv);
    // A page that may not be touched: a real fault, and no null pointer.
    void* guard = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    faultHere(static_cast<volatile int*>(guard));
  }
  if (command == "iofatal") {
    startRun(argc, argv);
    reportIoFailure(9, 2000, "/nowhere/Slater_old.dat", EACCES);
  }
  return 101;
}
