// How far a benchmark run is, on standard error: the repetitions done out of
// all that the run makes, and the time since it started, so that a run of
// several minutes shows that it moves.
#pragma once

#include <string>

namespace bench::progress {

// A registered case: its repetitions, and either its fixed count of
// iterations or (iterations 0) the time each repetition must measure at least.
void expect(const std::string& name, int repetitions, int iterations, double minSeconds);

// The run starts; the cases that Google Benchmark's filter leaves out are
// not counted.
void start(const std::string& filter);

// One call of a case's function is over, after `seconds` of measured time.
// Google Benchmark calls a case several times in its first repetition, with
// more iterations each time, until the measured time reaches the case's
// minimum (or its count of iterations is fixed, or it failed); every later
// repetition is one call.
void callDone(const std::string& name, double seconds, bool failed);

// The run is over: the last line, whatever the count came to.
void finish();

}  // namespace bench::progress
