// The library's own version, fixed when it is built: a program can tell it
// from the version of the headers it was compiled with.
#include "sherman_morrison.h"

extern "C" const char* SM_version(void) { return SM_VERSION_STRING; }
