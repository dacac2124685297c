// Runs the unit probe in a directory of its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.hpp"

// Runs the probe with `operations` as its arguments, in `directory`, with a
// clean environment (no traceback after a diagnostic) plus the "NAME=value"
// entries of `environment`.
RunOutcome runProbe(const std::filesystem::path& directory, const std::vector<std::string>& operations,
                    const std::vector<std::string>& environment = {});
