// Whether an image file carries debug information of its own, read from its
// section table alone.
#pragma once

// True when the ELF file at `path` has a .debug_info section, as the builds of
// this program have; system libraries, stripped or with separate debug files,
// have none. Async-signal-safe (open, pread, close).
bool carriesOwnDebugInfo(const char* path) noexcept;
