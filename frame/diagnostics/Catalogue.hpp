// The built-in message catalogue: every message this program can issue, with
// its severity, and the header line each severity begins with.
#pragma once

enum class Severity : unsigned char { None = 0, Info = 1, Warning = 2, Error = 3, Severe = 4 };

struct CatalogueEntry {
  unsigned number;
  Severity severity;
  const char* text;  // placeholders as MessageFormat.hpp lists them
};

// The number whose entry stands in for any number the catalogue lacks.
inline constexpr unsigned kMessageNotFound = 500;

// The entry of `number`; for a number the catalogue lacks, the entry of
// message 500 ("Message not found"). Async-signal-safe.
const CatalogueEntry& findCatalogueEntry(unsigned number) noexcept;

// True when the catalogue holds `number` itself. Async-signal-safe.
bool isInCatalogue(unsigned number) noexcept;

// "forrtl: " for Severity::None, else "forrtl: <word> (%i): ", the %i taking
// the message number. Async-signal-safe.
const char* severityHeader(Severity severity) noexcept;
