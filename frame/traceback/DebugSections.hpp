// Whether an image file carries debug information of its own, read from its
// section table alone.
#pragma once

// True when the ELF file open on `descriptor` has a .debug_info section, as
// the builds of this program have; system libraries, stripped or with
// separate debug files, have none. Async-signal-safe (pread).
bool carriesOwnDebugInfo(int descriptor) noexcept;
