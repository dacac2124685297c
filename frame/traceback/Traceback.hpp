// The traceback that follows a diagnostic: the active routines, innermost
// first, from the caller of the reporting routines out to the process entry.
#pragma once

#include <cstddef>

#include "common/DiagnosticBuffer.hpp"
#include "traceback/SignalRecord.hpp"

// Marks a routine of the reporting machinery (reportDiagnostic and the
// routines it calls while the stack is walked). Such routines are kept in one
// section, so that the traceback can leave their frames out by address
// whatever the compiler inlines, and are never inlined into their callers.
#define FRAME_REPORTING_ROUTINE __attribute__((noinline, section("frame_reporting")))

// The room a traceback keeps free at the end of the diagnostic buffer for
// its closing notice; what comes before it keeps that room free too.
inline constexpr std::size_t kTracebackNoticeRoom = 56;

// Records the images mapped into the process, reading no file, so that a
// traceback taken inside a signal handler need not ask the dynamic loader.
// Not async-signal-safe: start-up runs it before it installs the handlers.
void recordTracebackImages() noexcept;

// Loads the own images' symbol tables now, which the first frame to be named
// would do otherwise (recording the images first if that has not been done).
void prepareTraceback() noexcept;

// Appends the traceback to `buffer`: the short form, or the long form when
// FOR_ENABLE_VERBOSE_STACK_TRACE or TBK_ENABLE_VERBOSE_STACK_TRACE is on, with
// a register dump from `record` when a fatal signal is being reported. Ends
// with a notice when the buffer overflows or a signal stops the walk.
// Async-signal-safe when `record` is given (a fatal signal is reported) and
// the images were recorded before the handler could run; without a record it
// records them itself if need be.
void appendTraceback(DiagnosticBuffer& buffer, const SignalRecord* record) noexcept;
