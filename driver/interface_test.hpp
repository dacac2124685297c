// The test program's body, called once by the process entry.
#pragma once

// C linkage keeps the link-level name plain, as tracebacks show it.
extern "C" void interface_test();
