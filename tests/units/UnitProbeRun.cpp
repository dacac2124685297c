#include "UnitProbeRun.hpp"

RunOutcome runProbe(const std::filesystem::path& directory, const std::vector<std::string>& operations,
                    const std::vector<std::string>& environment) {
  RunSetup setup(UNIT_PROBE_PATH, directory);
  setup.arguments = operations;
  setup.addVariables({"FOR_DISABLE_STACK_TRACE=yes"});
  setup.addVariables(environment);
  // The probe's failures end by exit statuses; none of its runs dumps core.
  setup.noCoreFile = false;
  return runProgram(setup);
}
