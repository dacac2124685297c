// The name of the vector build in use, for callers that report or check it.
#include "VectorBuilds.hpp"
#include "sherman_morrison.h"

const char* SM_vectorBuild(void) { return sm_kernel::chosenVectorBuild().name; }
