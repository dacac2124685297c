// The list of open units, which Close, the normal end and the ending path walk.
#include "units/UnitRegistry.hpp"

namespace {
Unit* openUnits = nullptr;
Unit* retiredUnits = nullptr;
}  // namespace

// Async-signal-safe.
Unit* findUnit(int number) noexcept {
  for (Unit* unit = openUnits; unit != nullptr; unit = unit->next) {
    if (unit->number == number) return unit;
  }
  return nullptr;
}

// Async-signal-safe.
void registerUnit(Unit* unit) noexcept {
  unit->next = openUnits;
  openUnits = unit;
}

// Async-signal-safe.
void unregisterUnit(Unit* unit) noexcept {
  for (Unit** link = &openUnits; *link != nullptr; link = &(*link)->next) {
    if (*link == unit) {
      *link = unit->next;
      unit->next = nullptr;
      return;
    }
  }
}

// Async-signal-safe.
Unit* firstOpenUnit() noexcept { return openUnits; }

// Async-signal-safe.
void retireUnit(Unit* unit) noexcept {
  unit->next = retiredUnits;
  retiredUnits = unit;
}
