// Message texts with printf-style placeholders, filled by hand into a
// diagnostic buffer: %d and %i (int), %ld and %li (long), %s (const char*),
// %.*s (int, then const char*) and %% (a percent sign). Any other '%' is
// copied as it stands and takes no argument.
#pragma once

#include <cstdarg>

#include "common/DiagnosticBuffer.hpp"

// Appends `format` with its placeholders filled from `arguments`, in order.
// A null string argument is shown as "(null)". Async-signal-safe.
void appendFormattedV(DiagnosticBuffer& buffer, const char* format, va_list arguments) noexcept;
void appendFormatted(DiagnosticBuffer& buffer, const char* format, ...) noexcept;

// True when both texts take the same arguments in the same order, so that
// one may stand in for the other with the same argument list.
// Async-signal-safe.
bool takeSameArguments(const char* first, const char* second) noexcept;
