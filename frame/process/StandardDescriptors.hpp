// The standard descriptors at start-up.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that the process was
// started without (as by `2>&-`). Otherwise the first files the run opens
// would take those numbers, and diagnostics meant for standard error, or the
// exception dump meant for standard output, would land in a matrix file.
void openClosedStandardDescriptors() noexcept;
