#include "DiagnosticProbeRun.hpp"

RunOutcome runProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                    const std::filesystem::path& directory) {
  RunSetup setup(DIAGNOSTIC_PROBE, directory);
  setup.arguments = arguments;
  setup.addVariables(environment);
  // Many runs end in mid-course, one of them with no memory left for the
  // leak checker's own search.
  setup.leakCheck = false;
  return runProgram(setup);
}
