// Handing a unit's bytes to its file so that a fatal signal arriving in the
// middle loses nothing and repeats nothing: the bytes on their way stay
// published in the unit until the file has taken them, and the ending path
// (which may be the one that interrupted them) writes what is left.
#pragma once

#include <cstddef>

#include "units/UnitRegistry.hpp"

// Writes `count` bytes to the unit's file. Returns 0 or the error number.
// Async-signal-safe.
int handOver(Unit& unit, const char* bytes, std::size_t count) noexcept;

// Writes the lines held in the unit's block; from the moment they are on
// their way the block holds nothing, so that they are not written as held
// lines a second time. Returns 0 or the error number; on failure the lines
// are dropped. Async-signal-safe.
int handOverHeldLines(Unit& unit) noexcept;

// Writes what is left of a hand-over that a signal interrupted, once: how
// far it got is read from the file's position. A file without a meaningful
// position (a pipe, a terminal, a device) cannot tell, and its interrupted
// bytes are taken as written, so that none arrive twice. Returns 0 or the
// error number; 0 at once when no hand-over was under way.
// Async-signal-safe.
int finishInterruptedHandOver(Unit& unit) noexcept;
