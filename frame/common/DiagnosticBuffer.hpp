// The fixed buffer a diagnostic is assembled in: text, digits and padding
// appended without allocation, cut silently at the end of the room.
#pragma once

#include <cstddef>
#include <cstdint>

class DiagnosticBuffer {
 public:
  // Every diagnostic, traceback included, fits in this many bytes.
  static constexpr std::size_t kDiagnosticBytes = 16384;

  // Writes into `storage`, which holds `capacity` bytes and outlives the buffer.
  DiagnosticBuffer(char* storage, std::size_t capacity) noexcept;

  // Each append keeps what fits in the room and notes when something was cut.
  // Async-signal-safe.
  void append(char c) noexcept;
  void append(const char* text) noexcept;  // null stands for no text
  void append(const char* bytes, std::size_t count) noexcept;
  void appendRepeated(char c, std::size_t count) noexcept;
  void appendDecimal(long long value) noexcept;
  void appendUnsigned(unsigned long long value) noexcept;
  // `digits` hexadecimal digits of `value`, leading zeros included; 1 to 16.
  void appendHex(std::uint64_t value, int digits, bool upperCase) noexcept;

  // Keeps the last `bytes` of the capacity out of reach of the appends until
  // releaseTail(), so that a closing notice always finds room.
  // Async-signal-safe.
  void reserveTail(std::size_t bytes) noexcept;
  void releaseTail() noexcept;

  // True once an append has been cut short. Async-signal-safe.
  bool overflowed() const noexcept { return overflowed_; }
  const char* data() const noexcept { return storage_; }
  std::size_t size() const noexcept { return size_; }

 private:
  char* storage_;
  std::size_t capacity_;
  std::size_t limit_;
  std::size_t size_ = 0;
  bool overflowed_ = false;
};
