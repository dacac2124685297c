// The raw dump of a fatal signal's information and registers, written with
// hand-made digits on standard output.
#include "signals/ExceptionInfoDump.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "common/SystemCalls.hpp"

namespace {

// Names of the general registers, in the order of the context's gregs.
constexpr const char* kRegisterNames[NGREG] = {
    "R8",  "R9",  "R10", "R11", "R12", "R13", "R14",    "R15", "RDI",     "RSI",    "RBP", "RBX",
    "RDX", "RAX", "RCX", "RSP", "RIP", "EFL", "CSGSFS", "ERR", "TRAPNO", "OLDMASK", "CR2"};

// A fixed buffer filled with hand-written digits: no stdio, no storage
// request. Async-signal-safe.
class DumpText {
 public:
  DumpText& text(const char* s) noexcept {
    while (*s != '\0') put(*s++);
    return *this;
  }
  DumpText& decimal(long value) noexcept {
    char digits[24];
    int count = 0;
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : value;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) put('-');
    while (count > 0) put(digits[--count]);
    return *this;
  }
  DumpText& hex(std::uint64_t value, int width) noexcept {
    text("0x");
    for (int shift = 4 * (width - 1); shift >= 0; shift -= 4)
      put("0123456789ABCDEF"[(value >> shift) & 0xF]);
    return *this;
  }
  // Writes the text to standard output; a failure (a reader gone, say) is
  // passed over, the diagnostic follows all the same.
  void writeOut() const noexcept { writeAll(STDOUT_FILENO, buffer_, length_); }

 private:
  void put(char c) noexcept {
    if (length_ < sizeof buffer_) buffer_[length_++] = c;
  }
  char buffer_[2048];
  std::size_t length_ = 0;
};

// Async-signal-safe.
void dumpInformation(DumpText& out, int signal, const siginfo_t& info) noexcept {
  out.text("Exception information: signal ").decimal(signal);
  out.text(", code ").decimal(info.si_code).text(", errno ").decimal(info.si_errno);
  out.text(", address ").hex(reinterpret_cast<std::uintptr_t>(info.si_addr), 16);
  out.text(", sender pid ").decimal(info.si_pid).text(", uid ").decimal(info.si_uid);
  out.text("\n");
}

// Async-signal-safe.
void dumpRegisters(DumpText& out, const ucontext_t& context) noexcept {
  out.text("Machine context:\n");
  for (int r = 0; r < NGREG; ++r) {
    out.text(kRegisterNames[r]).text(" ");
    out.hex(static_cast<std::uint64_t>(context.uc_mcontext.gregs[r]), 16).text("\n");
  }
  if (context.uc_mcontext.fpregs != nullptr)
    out.text("MXCSR ").hex(context.uc_mcontext.fpregs->mxcsr, 8).text("\n");
}

}  // namespace

// Async-signal-safe.
void dumpExceptionInfo(int signal, const siginfo_t& info, const ucontext_t& context) noexcept {
  DumpText out;
  dumpInformation(out, signal, info);
  dumpRegisters(out, context);
  out.writeOut();
}
