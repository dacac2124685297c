// Fatal diagnostics: every failure of the run becomes one numbered message on
// standard error, usually with a traceback, and a defined end of the run.
#pragma once

// Issues message `number`, its placeholders filled from the arguments in
// order (%d and %i take an int, %s a const char*, %ld a long, %.*s an int and
// a const char*). Returns only for severities below severe and while
// FOR_DUMP_CORE_FILE is off; a severe message ends the run inside the call.
void reportDiagnostic(unsigned number, ...);

// A failed open, write or close of a unit: the system-error line for `error`
// (none when it is 0), then message `number` with the unit and its full name.
[[noreturn]] void reportIoFailure(unsigned number, int unit, const char* path, int error);

// Gives back the translated catalogue, if the first diagnostic opened one.
void releaseMessageCatalogue() noexcept;
