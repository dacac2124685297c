// The workspace entry's update once its arguments have passed: shared by
// SM_updateInWorkspace and the batch, which checks a population's sizes once.
#pragma once

#include "UpdateInverse.hpp"
#include "sherman_morrison.h"

namespace sm_kernel {

// SM_updateInWorkspace on arguments that pass its checks, with a Workspace
// of at least scratchBytes(call.n, call.m) bytes: the status, and the ratio
// and failure as that entry writes them.
SM_Status updateCheckedInWorkspace(const UpdateCall& call, double Threshold,
                                   SM_DeterminantRatio* Ratio, SM_Failure* Failure,
                                   void* Workspace);

}  // namespace sm_kernel
