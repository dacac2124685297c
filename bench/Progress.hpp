// How far a benchmark run is, on standard error: the repetitions done out of
// all that the run makes, and the time since it started, so that a run of
// several minutes shows that it moves.
#pragma once

#include <string>

namespace bench::progress {

// A registered case and the number of its repetitions.
void expect(const std::string& name, int repetitions);

// The run starts; the cases that Google Benchmark's filter leaves out are
// not counted.
void start(const std::string& filter);

// One call of a case's function is over, after `seconds` of measured time.
// Google Benchmark calls a case several times in its first repetition, with
// more iterations each time, until the measured time reaches the case's
// minimum (or the count of iterations is fixed); every later repetition is
// one call.
void callDone(const std::string& name, bool fixedIterations, double seconds, double minSeconds);

}  // namespace bench::progress
