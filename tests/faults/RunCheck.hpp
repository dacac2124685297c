// Compares what a run left behind with the end it should have reached.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "ExpectedEnds.hpp"

// Every way in which the run in `directory` missed `end`; empty when it
// reached it.
std::vector<std::string> findDiscrepancies(const ExpectedEnd& end, const RunOutcome& run,
                                           const std::filesystem::path& directory);
