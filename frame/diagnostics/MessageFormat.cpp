// The filling of a message's placeholders into a diagnostic buffer, by hand.
#include "diagnostics/MessageFormat.hpp"

#include <cstring>

namespace {

enum class Argument { None, Int, Long, String, CountedString };

struct Placeholder {
  Argument argument;
  const char* literal;        // what stands in the text when nothing is filled
  std::size_t literalLength;  // bytes of the placeholder in the text
};

bool startsWith(const char* text, const char* prefix) noexcept {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Reads the placeholder at `percent`, which points at a '%'. Async-signal-safe.
Placeholder readPlaceholder(const char* percent) noexcept {
  const char* rest = percent + 1;
  if (*rest == 'd' || *rest == 'i') return {Argument::Int, nullptr, 2};
  if (*rest == 's') return {Argument::String, nullptr, 2};
  if (startsWith(rest, "ld") || startsWith(rest, "li")) return {Argument::Long, nullptr, 3};
  if (startsWith(rest, ".*s")) return {Argument::CountedString, nullptr, 4};
  if (*rest == '%') return {Argument::None, "%", 2};
  return {Argument::None, "%", 1};
}

// The next placeholder that takes an argument, from `text` on; the pointer
// is left past it, or at the end of the text. Async-signal-safe.
Argument nextArgument(const char*& text) noexcept {
  while (const char* percent = std::strchr(text, '%')) {
    const Placeholder placeholder = readPlaceholder(percent);
    text = percent + placeholder.literalLength;
    if (placeholder.argument != Argument::None) return placeholder.argument;
  }
  text += std::strlen(text);
  return Argument::None;
}

// Async-signal-safe.
void appendString(DiagnosticBuffer& buffer, const char* text, int precision) noexcept {
  if (text == nullptr) text = "(null)";
  if (precision < 0) {
    buffer.append(text);
    return;
  }
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(precision) && text[length] != '\0') ++length;
  buffer.append(text, length);
}

// Async-signal-safe.
void appendArgument(DiagnosticBuffer& buffer, Argument argument, va_list& arguments) noexcept {
  switch (argument) {
    case Argument::Int:
      buffer.appendDecimal(va_arg(arguments, int));
      break;
    case Argument::Long:
      buffer.appendDecimal(va_arg(arguments, long));
      break;
    case Argument::String:
      appendString(buffer, va_arg(arguments, const char*), -1);
      break;
    case Argument::CountedString: {
      const int precision = va_arg(arguments, int);
      appendString(buffer, va_arg(arguments, const char*), precision);
      break;
    }
    case Argument::None:
      break;
  }
}

}  // namespace

// Async-signal-safe.
void appendFormattedV(DiagnosticBuffer& buffer, const char* format, va_list arguments) noexcept {
  // A copy, so that the reads below may go through a reference on every ABI.
  va_list remaining;
  va_copy(remaining, arguments);
  const char* text = format;
  while (const char* percent = std::strchr(text, '%')) {
    buffer.append(text, static_cast<std::size_t>(percent - text));
    const Placeholder placeholder = readPlaceholder(percent);
    if (placeholder.argument == Argument::None) buffer.append(placeholder.literal);
    else appendArgument(buffer, placeholder.argument, remaining);
    text = percent + placeholder.literalLength;
  }
  buffer.append(text);
  va_end(remaining);
}

// Async-signal-safe.
void appendFormatted(DiagnosticBuffer& buffer, const char* format, ...) noexcept {
  va_list arguments;
  va_start(arguments, format);
  appendFormattedV(buffer, format, arguments);
  va_end(arguments);
}

// Async-signal-safe.
bool takeSameArguments(const char* first, const char* second) noexcept {
  for (;;) {
    const Argument a = nextArgument(first);
    const Argument b = nextArgument(second);
    if (a != b) return false;
    if (a == Argument::None) return true;
  }
}
