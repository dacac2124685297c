/*
 * Derives, for one classified call of a run, the faults to inject there and the end each must lead
 * to. plannedRuns chooses by the role of the call; severe builds an end with a message, completion
 * one where the run succeeds, and the open and kernel cases add ends of their own. A plan is
 * addressed by the call's number, and the files expected after a failure are worked out from the
 * state that the point carries from before the call.
 */
#include "ExpectedEnds.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

namespace {

// The severe messages a fault can lead to. Most name the unit and its file:
// "<text>, unit <unit>, file <absolute name>".
struct Message {
  const char* text;
  bool namesFile;
};

// Keyed by message number. severe looks numbers up with at(), which throws for one that is not
// listed, so a new message needs its entry here first.
const std::map<int, Message> kMessages = {
    {9, {"permission to access file denied", true}},
    {28, {"CLOSE error", true}},
    {29, {"file not found", true}},
    {30, {"open failure", true}},
    {38, {"error during write", true}},
    {41, {"insufficient virtual memory", false}},
    {42, {"no such device", true}},
    {43, {"file name specification error", true}},
    {47, {"write to READONLY file", true}},
    {108, {"cannot stat file", true}},
    {603, {"too many open files", false}},
};

// The errors an open can meet, each with the message that Open gives it.
struct OpenError {
  int error;
  const char* name;
  int message;
};
// The message number also steers addOpenRuns: an error with 9 gets two runs, the others one.
constexpr OpenError kOpenErrors[] = {
    {EACCES, "EACCES", 9},  {EROFS, "EROFS", 9},   {ENOENT, "ENOENT", 29},
    {ENOTDIR, "ENOTDIR", 43}, {ENAMETOOLONG, "ENAMETOOLONG", 43}, {ENXIO, "ENXIO", 42},
    {EMFILE, "EMFILE", 603}, {EISDIR, "EISDIR", 30}, {ENOSPC, "ENOSPC", 30},
    {EIO, "EIO", 30},
};

struct NamedError {
  int error;
  const char* name;
};
constexpr NamedError kWriteErrors[] = {{ENOSPC, "ENOSPC"}, {EIO, "EIO"}};
constexpr NamedError kCloseErrors[] = {{EIO, "EIO"}, {ENOSPC, "ENOSPC"}};
// fstat fails for reasons of its own; any of them gives message 108.
constexpr NamedError kStatusErrors[] = {{EIO, "EIO"}, {EOVERFLOW, "EOVERFLOW"}};
// ERANGE is getcwd's answer to a buffer too small for the name.
constexpr NamedError kDirectoryErrors[] = {{ENOENT, "ENOENT"}, {EACCES, "EACCES"}, {ERANGE, "ERANGE"}};

// Call 3 and ENOSPC, 28 on Linux, give "3:fail=28".
std::string failPlan(long call, int error) {
  return std::to_string(call) + ":fail=" + std::to_string(error);
}

ExpectedEnd completion(std::string choice = "") {
  ExpectedEnd end;
  end.completes = true;
  end.choice = std::move(choice);
  return end;
}

// A severe diagnostic: the system-error line when `error` is not 0, the
// message with the unit and its absolute name, exit status its low 8 bits.
ExpectedEnd severe(int number, const FaultPoint& point, int error, const std::filesystem::path& directory,
                   std::string choice = "") {
  const Message& message = kMessages.at(number);
  ExpectedEnd end;
  // An exit status holds 8 bits: 603 becomes 603 - 512 = 91, while 108 stays 108.
  end.exitStatus = number & 0xFF;
  if (error != 0) end.diagnosticLines.push_back(std::string("forrtl: ") + std::strerror(error) + "\n");
  std::string line = "forrtl: severe (" + std::to_string(number) + "): " + message.text;
  if (message.namesFile) {
    // A message that names its file needs a point whose file is 0 to 3, as it is the index here.
    const UnitFile& file = kUnitFiles[point.file];
    line += ", unit " + std::to_string(file.unit) + ", file " + (directory / file.name).string();
  }
  end.diagnosticLines.push_back(line + "\n");
  end.files = filesAfterFailure(point);
  end.choice = std::move(choice);
  return end;
}

void add(std::vector<PlannedRun>& runs, const FaultPoint& point, std::string fault, std::string plan,
         ExpectedEnd end) {
  runs.push_back({point, std::move(fault), std::move(plan), std::move(end)});
}

// EACCES or EROFS once: the read-only retry succeeds, and the unit's first
// Write field is refused, once both files of the pair are open and empty.
ExpectedEnd readOnlyUnit(const FaultPoint& point, const std::filesystem::path& directory) {
  // Error 0 leaves out the system-error line: the retry got over the failed open, and the end
  // comes from the later Write.
  ExpectedEnd end = severe(47, point, 0, directory);
  end.files[point.file] = {true, false, 0, 0};
  // Flipping the lowest bit gives the other file of the pair: 0 and 1, 2 and 3. When the fault
  // meets the first open of a pair, the state before the call does not yet show the second file.
  end.files[point.file ^ 1].exists = true;
  return end;
}

// The read-only retry is counted as an open of its own, so refusing both takes two entries in the
// plan: for call 3 and EACCES, 13 on Linux, "3:fail=13,4:fail=13".
void addOpenRuns(std::vector<PlannedRun>& runs, const FaultPoint& point, const std::filesystem::path& directory) {
  const long n = point.call.number;
  for (const OpenError& e : kOpenErrors) {
    if (e.message != 9) {
      add(runs, point, e.name, failPlan(n, e.error), severe(e.message, point, e.error, directory));
      continue;
    }
    add(runs, point, e.name, failPlan(n, e.error), readOnlyUnit(point, directory));
    // Refused for reading too, the open fails with 9.
    add(runs, point, std::string(e.name) + " twice", failPlan(n, e.error) + "," + failPlan(n + 1, e.error),
        severe(9, point, e.error, directory));
  }
  add(runs, point, "EINTR", std::to_string(n) + ":interrupt",
      completion("an interrupted open is repeated, as an interrupted write is"));
}

// A failed operator new throws std::bad_alloc; uncaught, it reaches std::terminate, which aborts.
// The run therefore ends by signal, and exitStatus keeps its -1.
void addKernelRun(std::vector<PlannedRun>& runs, const FaultPoint& point) {
  ExpectedEnd end;
  end.signal = SIGABRT;
  end.platformNotice = "terminate called after throwing an instance of 'std::bad_alloc'\n";
  end.diagnosticLines = {"forrtl: error (76): Abort trap signal\n"};
  end.files = filesAfterFailure(point);
  add(runs, point, "ENOMEM", failPlan(point.call.number, ENOMEM), end);
}

}  // namespace

std::vector<PlannedRun> plannedRuns(const FaultPoint& point, const std::filesystem::path& directory) {
  std::vector<PlannedRun> runs;
  const long n = point.call.number;
  switch (point.role) {
    case Role::DriverArray:
      // The point of a driver array has no unit file (-1). That does no harm, because message 41
      // names none and the index is never used.
      add(runs, point, "ENOMEM", failPlan(n, ENOMEM), severe(41, point, 0, directory));
      break;
    case Role::UnitStorage:
      add(runs, point, "ENOMEM", failPlan(n, ENOMEM),
          severe(41, point, 0, directory,
                 "storage for a unit (its record, name or line buffer) that cannot be had ends the "
                 "run with message 41, as for the driver's arrays"));
      break;
    case Role::UnitDirectory:
      for (const NamedError& e : kDirectoryErrors)
        add(runs, point, e.name, failPlan(n, e.error),
            completion("one failed lookup of the working directory is followed by another of the five attempts"));
      break;
    case Role::UnitOpen:
      addOpenRuns(runs, point, directory);
      break;
    case Role::UnitStatus:
      for (const NamedError& e : kStatusErrors)
        add(runs, point, e.name, failPlan(n, e.error), severe(108, point, e.error, directory));
      break;
    case Role::UnitLine:
      for (const NamedError& e : kWriteErrors)
        add(runs, point, e.name, failPlan(n, e.error), severe(38, point, e.error, directory));
      // A short or interrupted write is no error: the rest has to be written by further calls, so
      // the files must still come out exact.
      add(runs, point, "short", std::to_string(n) + ":short", completion());
      add(runs, point, "EINTR", std::to_string(n) + ":interrupt", completion());
      break;
    case Role::UnitHeldLines:
      // The same errors as for a line, but met by the write that belongs to a close, so they are
      // reported as 28 instead of 38.
      for (const NamedError& e : kWriteErrors)
        add(runs, point, e.name, failPlan(n, e.error), severe(28, point, e.error, directory));
      add(runs, point, "short", std::to_string(n) + ":short", completion());
      add(runs, point, "EINTR", std::to_string(n) + ":interrupt", completion());
      break;
    case Role::UnitClose:
      // The error is given by close itself, after any held lines were written, yet the message is
      // the same 28.
      for (const NamedError& e : kCloseErrors)
        add(runs, point, e.name, failPlan(n, e.error), severe(28, point, e.error, directory));
      add(runs, point, "EINTR", std::to_string(n) + ":interrupt",
          completion("Linux releases the descriptor even when close is interrupted: the file is closed"));
      break;
    case Role::KernelScratch:
      addKernelRun(runs, point);
      break;
  }
  return runs;
}
