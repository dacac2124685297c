// Units: numbered text files that matrices are written to, one element field
// at a time. Every operation succeeds or ends the run with its diagnostic.
#pragma once

// Connects `unit` to the file `name` (created if absent, emptied of earlier
// content by the time it is closed).
void openUnit(int unit, const char* name);

// Puts `value` into the unit's current line as one 23-character field and a
// blank, without ending the line.
void writeField(int unit, double value);

// Ends the unit's current line and hands it to the file.
void endRecord(int unit);

// Writes out what is held for the unit, closes its file and frees the number.
void closeUnit(int unit);

// Closes every unit still open, writing its pending output first. A failure
// is reported as message 28 (without a system-error line) and ends the run.
// Used by the normal end and by every way out after a diagnostic.
void closeAllUnits();

// True while closeAllUnits reports a failing close: the ending path of that
// report ends the run at once, without closing the remaining units.
// Async-signal-safe.
bool isReportingCloseFailure() noexcept;
