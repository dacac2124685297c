// The vector builds of the kernel's loops in one list, which the chooser and
// the tests both walk: a new build is a file of loops (VectorStepsAvx.cpp
// shows one), its table in VectorBuildTables.hpp and its line in the list.
#pragma once

#include <span>

#include "VectorSteps.hpp"

namespace sm_kernel {

struct VectorBuild {
  const char* name;          // as SM_VECTOR_BUILD and SM_vectorBuild() spell it
  const VectorSteps* steps;
  bool (*runsHere)();        // whether this processor and its system can run it
};

// Every build compiled into the kernel, the narrowest first; the first, the
// plain build, runs everywhere.
std::span<const VectorBuild> vectorBuilds();

// The build that `request` (SM_VECTOR_BUILD's value, or null) asks for
// among `builds` (the narrowest first, the first running everywhere): the
// one it names where that runs here; else, and for null, "auto" or a name
// that is no build's, the widest that runs here. Never one that cannot run.
const VectorBuild& chooseVectorBuild(std::span<const VectorBuild> builds, const char* request);

// The build of this process: chooseVectorBuild over vectorBuilds() for
// SM_VECTOR_BUILD, read once, at the first call.
const VectorBuild& chosenVectorBuild();

// The loops of chosenVectorBuild().
const VectorSteps& chooseVectorSteps();

}  // namespace sm_kernel
