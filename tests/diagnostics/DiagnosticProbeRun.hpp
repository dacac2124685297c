// Runs the diagnostic probe in a child process and collects what it wrote
// and how it ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.hpp"

// `environment` holds "NAME=value" entries; nothing else of the test's
// environment is inherited. The child runs in `directory`, or where the test
// runs when it is empty, and leaves no core file.
RunOutcome runProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                    const std::filesystem::path& directory = {});
