// Start-up and normal end of a run, around the driver's body.
#pragma once

// Checks the processor (a failed identification ends the process with status
// 1), leaves the floating-point environment as the process got it and, unless
// FOR_IGNORE_EXCEPTIONS is on, installs the fatal-signal handler on an
// alternate stack. The arguments are kept; nothing uses them.
void startRun(int argc, char** argv);

// Gives back the translated catalogue, closes every unit still open, removes
// the alternate stack. Returns the exit status of a successful run, 0.
int finishRun();
