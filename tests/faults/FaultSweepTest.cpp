// The fault sweep: one normal run is traced, and then every call it made of
// the allocation functions and of open, write, close, fstat and getcwd fails
// once, in a run of its own in a fresh directory, with each fault that fits
// it. Each run must end as the program's rules give for that point: its
// message and exit status, nothing on standard output, and in its files
// exactly the lines handed over before the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "CallTrace.hpp"
#include "ChildProcess.hpp"
#include "ExpectedEnds.hpp"
#include "FaultPoints.hpp"
#include "RunCheck.hpp"
#include "TestFiles.hpp"

namespace {

constexpr const char* kProgramImage = "fMaponiA3_test_4x4_2";
constexpr int kMostReportedRuns = 20;

// The two ways the program writes its files: each line as it is ended, or
// ended lines held and written in blocks.
struct Configuration {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
};

const Configuration kConfigurations[] = {
    {"LineByLine", {}},
    {"Buffered", {{"FORT_BUFFERED", "yes"}}},
};

void PrintTo(const Configuration& c, std::ostream* out) { *out << c.name; }

RunSetup injectedRun(const Configuration& configuration, const std::filesystem::path& directory) {
  RunSetup setup(PROGRAM_PATH, directory);
  setup.preload = FAULT_INJECTION_PATH;
  setup.environment = configuration.environment;
  setup.environment.emplace_back("INJECT_FROM_MAIN", "1");
  return setup;
}

// The calls of one normal run, each with its role.
std::vector<FaultPoint> traceNormalRun(const Configuration& configuration) {
  ScratchDirectory traceDirectory;
  ScratchDirectory runDirectory;
  const std::filesystem::path trace = traceDirectory.path() / "trace";
  RunSetup setup = injectedRun(configuration, runDirectory.path());
  setup.environment.emplace_back("INJECT_TRACE", trace.string());
  const RunOutcome run = runProgram(setup);
  const std::filesystem::path directory = std::filesystem::canonical(runDirectory.path());
  ExpectedEnd success;
  success.completes = true;
  const std::vector<std::string> problems = findDiscrepancies(success, run, directory);
  if (!problems.empty()) {
    std::string all;
    for (const std::string& problem : problems) all += "\n  - " + problem;
    throw std::runtime_error("the traced run did not succeed:" + all);
  }
  return classifyCalls(readCallTrace(trace), directory, kProgramImage);
}

struct Job {
  std::size_t point;
  std::size_t fault;
};

struct Verdict {
  std::string fault;
  std::string plan;
  std::string choice;
  std::vector<std::string> discrepancies;
};

Verdict runOne(const Configuration& configuration, const FaultPoint& point, std::size_t faultIndex) {
  ScratchDirectory scratch;
  const std::filesystem::path directory = std::filesystem::canonical(scratch.path());
  const PlannedRun planned = plannedRuns(point, directory).at(faultIndex);
  RunSetup setup = injectedRun(configuration, directory);
  setup.environment.emplace_back(std::string("INJECT_") + kindName(point.call.kind), planned.plan);
  const RunOutcome run = runProgram(setup);
  return {planned.fault, planned.plan, planned.end.choice, findDiscrepancies(planned.end, run, directory)};
}

// Runs every job on a few threads at once; the verdicts keep the jobs' order.
std::vector<Verdict> runAll(const Configuration& configuration, const std::vector<FaultPoint>& points,
                            const std::vector<Job>& jobs) {
  std::vector<Verdict> verdicts(jobs.size());
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t j = next++; j < jobs.size(); j = next++)
        verdicts[j] = runOne(configuration, points[jobs[j].point], jobs[j].fault);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return verdicts;
}

std::string describePoint(const FaultPoint& point) {
  std::ostringstream text;
  text << kindName(point.call.kind) << " " << point.call.number << " (" << roleName(point.role);
  if (point.file >= 0) text << ", unit " << kUnitFiles[point.file].unit;
  text << "; " << point.call.function << " from " << point.call.image;
  if (!point.call.file.empty()) text << " on " << point.call.file;
  text << ")";
  return text.str();
}

struct Tally {
  std::set<long> points;
  int runs = 0;
  int endedRight = 0;
};

std::string formatTable(const Configuration& configuration,
                        const std::map<std::pair<std::string, std::string>, Tally>& rows,
                        const std::set<std::string>& choices) {
  std::ostringstream table;
  table << "Fault sweep (" << configuration.name << "): each counted call of a normal run fails once\n"
        << std::left << std::setw(8) << "call" << std::setw(28) << "role" << std::right << std::setw(8)
        << "points" << std::setw(8) << "runs" << std::setw(14) << "ended right" << "\n";
  Tally total;
  std::size_t totalPoints = 0;
  for (const auto& [key, tally] : rows) {
    table << std::left << std::setw(8) << key.first << std::setw(28) << key.second << std::right
          << std::setw(8) << tally.points.size() << std::setw(8) << tally.runs << std::setw(14)
          << tally.endedRight << "\n";
    totalPoints += tally.points.size();
    total.runs += tally.runs;
    total.endedRight += tally.endedRight;
  }
  table << std::left << std::setw(36) << "total" << std::right << std::setw(8) << totalPoints << std::setw(8)
        << total.runs << std::setw(14) << total.endedRight << "\n";
  if (!choices.empty()) table << "Outcomes chosen where the rules leave them open:\n";
  for (const std::string& choice : choices) table << "  - " << choice << "\n";
  return table.str();
}

std::map<Role, int> countRoles(const std::vector<FaultPoint>& points) {
  std::map<Role, int> roles;
  for (const FaultPoint& point : points) ++roles[point.role];
  return roles;
}

class FaultSweep : public testing::TestWithParam<Configuration> {};

TEST_P(FaultSweep, EveryCallFailsOnceAndTheRunEndsAsItMust) {
  const Configuration& configuration = GetParam();
  const bool buffered = !configuration.environment.empty();
  const std::vector<FaultPoint> points = traceNormalRun(configuration);

  // The traced run is the driver's road: four arrays, two pairs of files
  // with four lines each, written line by line or at Close, and a kernel
  // that asks for scratch.
  std::map<Role, int> roles = countRoles(points);
  EXPECT_EQ(roles[Role::DriverArray], 4);
  EXPECT_EQ(roles[Role::UnitOpen], 4);
  EXPECT_EQ(roles[Role::UnitStatus], 4);
  EXPECT_EQ(roles[Role::UnitLine], buffered ? 0 : 16);
  EXPECT_EQ(roles[Role::UnitHeldLines], buffered ? 4 : 0);
  EXPECT_EQ(roles[Role::UnitClose], 4);
  EXPECT_GE(roles[Role::UnitStorage], 4);
  EXPECT_GE(roles[Role::UnitDirectory], 4);
  EXPECT_GE(roles[Role::KernelScratch], 1);

  std::vector<Job> jobs;
  const std::filesystem::path anyDirectory = "/";
  for (std::size_t p = 0; p < points.size(); ++p) {
    for (std::size_t f = 0; f < plannedRuns(points[p], anyDirectory).size(); ++f) jobs.push_back({p, f});
  }
  const std::vector<Verdict> verdicts = runAll(configuration, points, jobs);

  std::map<std::pair<std::string, std::string>, Tally> rows;
  std::set<std::string> choices;
  int reported = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const FaultPoint& point = points[jobs[j].point];
    const Verdict& verdict = verdicts[j];
    Tally& tally = rows[{kindName(point.call.kind), roleName(point.role)}];
    tally.points.insert(point.call.number);
    ++tally.runs;
    if (!verdict.choice.empty()) choices.insert(verdict.choice);
    if (verdict.discrepancies.empty()) {
      ++tally.endedRight;
      continue;
    }
    if (++reported > kMostReportedRuns) continue;
    std::string all;
    for (const std::string& d : verdict.discrepancies) all += "  - " + d + "\n";
    ADD_FAILURE() << describePoint(point) << " meeting " << verdict.fault << " (" << verdict.plan << "):\n" << all;
  }
  const std::string table = formatTable(configuration, rows, choices);
  std::cout << table;
  std::ofstream(std::string("fault_sweep_") + configuration.name + ".txt") << table;
}

INSTANTIATE_TEST_SUITE_P(Writing, FaultSweep, testing::ValuesIn(kConfigurations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
