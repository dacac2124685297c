// The built-in message table, sorted by number and checked so when compiled,
// with its catch-all entry and the severity headers.
#include "diagnostics/Catalogue.hpp"

#include <algorithm>
#include <array>

namespace {

constexpr auto S = Severity::Severe;
constexpr auto E = Severity::Error;

// Sorted by number: the lookup is a binary search, and the order is checked
// when this file is compiled.
constexpr std::array kCatalogue = {
    CatalogueEntry{9, S, "permission to access file denied, unit %d, file %s"},
    CatalogueEntry{28, S, "CLOSE error, unit %d, file %s"},
    CatalogueEntry{29, S, "file not found, unit %d, file %s"},
    CatalogueEntry{30, S, "open failure, unit %d, file %s"},
    CatalogueEntry{38, S, "error during write, unit %d, file %s"},
    CatalogueEntry{41, S, "insufficient virtual memory"},
    CatalogueEntry{42, S, "no such device, unit %d, file %s"},
    CatalogueEntry{43, S, "file name specification error, unit %d, file %s"},
    CatalogueEntry{47, S, "write to READONLY file, unit %d, file %s"},
    CatalogueEntry{65, E, "floating invalid"},
    CatalogueEntry{69, E, "process interrupted (SIGINT)"},
    CatalogueEntry{70, S, "integer overflow"},
    CatalogueEntry{71, S, "integer divide by zero"},
    CatalogueEntry{72, E, "floating overflow"},
    CatalogueEntry{73, E, "floating divide by zero"},
    CatalogueEntry{74, E, "floating underflow"},
    CatalogueEntry{75, E, "floating point exception"},
    CatalogueEntry{76, E, "Abort trap signal"},
    CatalogueEntry{78, E, "process killed (SIGTERM)"},
    CatalogueEntry{79, E, "process quit (SIGQUIT)"},
    CatalogueEntry{108, S, "cannot stat file, unit %d, file %s"},
    CatalogueEntry{140, E, "floating inexact"},
    CatalogueEntry{154, S, "array index out of bounds"},
    CatalogueEntry{168, S, "Program Exception - illegal instruction"},
    CatalogueEntry{174, S, "SIGSEGV, %s"},
    CatalogueEntry{179, S, "Cannot allocate array - overflow on array size calculation."},
    CatalogueEntry{500, S, "Message not found"},
    CatalogueEntry{603, S, "too many open files"},
};

// Equal neighbours fail as well as descending ones, so each number has a single entry and a lookup
// cannot depend on which duplicate it meets.
constexpr bool ascendingByNumber() {
  for (std::size_t i = 1; i < kCatalogue.size(); ++i) {
    if (kCatalogue[i - 1].number >= kCatalogue[i].number) return false;
  }
  return true;
}
static_assert(ascendingByNumber(), "catalogue entries must stand in ascending order of number");

// lower_bound gives the first entry whose number is not below the wanted one, which need not be a
// match: 77 lands on 78 and is turned into null by the comparison. 604 is past the last entry and
// gives end(), which has to be tested before it is dereferenced. The search only reads a constant
// table, without allocation or locks, so it can run in a signal handler.
constexpr const CatalogueEntry* lookUp(unsigned number) {
  const auto found = std::lower_bound(
      kCatalogue.begin(), kCatalogue.end(), number,
      [](const CatalogueEntry& entry, unsigned wanted) { return entry.number < wanted; });
  return found != kCatalogue.end() && found->number == number ? &*found : nullptr;
}
// findCatalogueEntry dereferences this lookup without a test; removing the entry therefore stops
// the build rather than failing at run time.
static_assert(lookUp(kMessageNotFound) != nullptr, "the catalogue needs its catch-all entry");

// Indexed by the numeric value of Severity, so the order here must follow the enumerators. The
// first header has no place for a number, the other four take one.
constexpr std::array<const char*, 5> kHeaders = {
    "forrtl: ",
    "forrtl: info (%i): ",
    "forrtl: warning (%i): ",
    "forrtl: error (%i): ",
    "forrtl: severe (%i): ",
};

}  // namespace

// Async-signal-safe.
const CatalogueEntry& findCatalogueEntry(unsigned number) noexcept {
  // An unknown number yields the catch-all entry, so callers always get a valid reference, but its
  // number member then differs from the one asked for. isInCatalogue tells the two cases apart.
  const CatalogueEntry* entry = lookUp(number);
  return entry != nullptr ? *entry : *lookUp(kMessageNotFound);
}

// Async-signal-safe.
bool isInCatalogue(unsigned number) noexcept { return lookUp(number) != nullptr; }

// Async-signal-safe.
const char* severityHeader(Severity severity) noexcept {
  // The index is not range-checked: severity must have a value from 0 to 4.
  return kHeaders[static_cast<unsigned>(severity)];
}
