/*
 * Walks a traced run once and gives each call its role, the unit file it concerns and the state of
 * the four files before it. The Classifier carries that state and the count of driver arrays from
 * one call to the next, so the calls must be passed in order from the first. Where calls look
 * alike, the ones that follow in the trace tell them apart. A call that fits no role throws and
 * ends the whole classification. filesAfterFailure then works out what a run that fails at a point
 * leaves behind.
 */
#include "FaultPoints.hpp"

#include <algorithm>
#include <stdexcept>

#include "ExpectedFiles.hpp"

// The order matters: entries 0 and 1 form one pair, 2 and 3 the other, and code finds the partner
// by the lowest bit of the index.
const UnitFile kUnitFiles[4] = {
    {2000, "Slater_old.dat", &expected::kSlaterOld},
    {3000, "Slater_old_inv.dat", &expected::kSlaterOldInverse},
    {4000, "Slater.dat", &expected::kSlater},
    {5000, "Slater_inv.dat", &expected::kSlaterInverse},
};

const char* roleName(Role role) {
  switch (role) {
    case Role::DriverArray: return "driver array";
    case Role::UnitStorage: return "unit storage";
    case Role::UnitDirectory: return "working directory";
    case Role::UnitOpen: return "open";
    case Role::UnitStatus: return "status of opened file";
    case Role::UnitLine: return "line";
    case Role::UnitHeldLines: return "held lines written at close";
    case Role::UnitClose: return "close";
    case Role::KernelScratch: return "kernel scratch";
  }
  return "?";
}

namespace {

// S and S_inv (4 x 4 binary64), Updates (4 x 2) and Updates_index (2 x 32-bit).
constexpr long kDriverArrayBytes[] = {128, 128, 64, 8};
// Must match the length of the table above, whose sizes are 4 x 4 x 8 = 128 twice, 4 x 2 x 8 = 64
// and 2 x 4 = 8.
constexpr int kDriverArrays = 4;
constexpr int kLinesPerFile = 4;

std::runtime_error unexplained(const TracedCall& call, const std::string& why) {
  return std::runtime_error(std::string(kindName(call.kind)) + " " + std::to_string(call.number) +
                            " (" + call.function + " from " + call.image + ", " + call.file +
                            "): " + why);
}

// The unit file that `name` is: the name given to Open, or the absolute name
// a descriptor is open on. -1 for any other file.
int unitFileOf(const std::string& name, const std::filesystem::path& directory) {
  for (int f = 0; f < 4; ++f)
    if (name == kUnitFiles[f].name || name == (directory / kUnitFiles[f].name).string()) return f;
  return -1;
}

// The kinds that stop the search in openAhead. New is among them although it names no file:
// storage asked for before a kernel call does not belong to an Open after it.
bool isFileCall(CallKind kind) {
  return kind == CallKind::Open || kind == CallKind::Write || kind == CallKind::Close ||
         kind == CallKind::Fstat || kind == CallKind::New;
}

// True when the call after `at` is the close of the file that `at` writes to.
bool closesNext(const std::vector<TracedCall>& calls, std::size_t at) {
  return at + 1 < calls.size() && calls[at + 1].kind == CallKind::Close && calls[at + 1].file == calls[at].file;
}

// The unit file whose Open comes next, when nothing but storage requests and
// working-directory lookups stand between `at` and it; else -1.
int openAhead(const std::vector<TracedCall>& calls, std::size_t at,
              const std::filesystem::path& directory) {
  for (std::size_t i = at + 1; i < calls.size(); ++i) {
    // Malloc, Getcwd, Malloc, then Open of "Slater.dat" gives 2 from each of the first three; a
    // Write in between would give -1.
    if (!isFileCall(calls[i].kind)) continue;
    return calls[i].kind == CallKind::Open ? unitFileOf(calls[i].file, directory) : -1;
  }
  return -1;
}

class Classifier {
 public:
  Classifier(const std::filesystem::path& directory, std::string programImage)
      : directory_(directory), programImage_(std::move(programImage)) {}

  FaultPoint classify(const std::vector<TracedCall>& calls, std::size_t at) {
    const TracedCall& call = calls[at];
    // files_ is copied here, before the switch updates it, so the point keeps the state before its
    // own call.
    FaultPoint point{call, Role::DriverArray, -1, files_};
    const int file = unitFileOf(call.file, directory_);
    point.file = file;
    switch (call.kind) {
      case CallKind::Malloc:
        point.role = storageRole(calls, at);
        if (point.role == Role::UnitStorage) point.file = openAhead(calls, at, directory_);
        break;
      case CallKind::Getcwd:
        point.file = openAhead(calls, at, directory_);
        if (point.file < 0) throw unexplained(call, "a working-directory lookup outside an Open");
        point.role = Role::UnitDirectory;
        break;
      case CallKind::New:
        if (call.image.find("libsherman_morrison") == std::string::npos)
          throw unexplained(call, "an operator new outside the kernel");
        point.role = Role::KernelScratch;
        break;
      case CallKind::Open:
      case CallKind::Close:
        if (file < 0) {
          throw unexplained(call, "a file other than the four");
        } else if (call.kind == CallKind::Open) {
          point.role = Role::UnitOpen;
          files_[file].exists = true;
        } else {
          point.role = Role::UnitClose;
          // endPair changes files_ after the point took its copy, so the copy is replaced. It must
          // still come before `closed` is set.
          point.before = endPair(file);
          files_[file].closed = true;
        }
        break;
      case CallKind::Fstat:
        if (file < 0) throw unexplained(call, "the status of a file other than the four");
        point.role = Role::UnitStatus;
        break;
      case CallKind::Write:
        if (file < 0) throw unexplained(call, "a write to a file other than the four");
        // Also turns away the -1 of a call whose size was not read.
        if (call.bytes <= 0 || call.bytes % static_cast<long>(expected::kLineBytes) != 0)
          throw unexplained(call, "a write of other than whole lines");
        // A write directly before the close of the same file is taken as that close writing out
        // held lines.
        if (closesNext(calls, at)) {
          point.role = Role::UnitHeldLines;
          point.before = endPair(file);
        } else {
          point.role = Role::UnitLine;
        }
        files_[file].lines += static_cast<int>(call.bytes / static_cast<long>(expected::kLineBytes));
        // `ended` may run ahead of `lines` but never behind. With 4 ended and 2 written, a write
        // of two lines gives 4 and 4; with 0 and 0, one line gives 1 and 1.
        files_[file].ended = std::max(files_[file].ended, files_[file].lines);
        break;
    }
    return point;
  }

 private:
  // The first four requests are told by order and size alone; later ones must lead up to an Open
  // of one of the four files.
  Role storageRole(const std::vector<TracedCall>& calls, std::size_t at) {
    const TracedCall& call = calls[at];
    if (call.image != programImage_) throw unexplained(call, "a storage request from outside the program");
    if (driverArrays_ < kDriverArrays) {
      if (call.bytes != kDriverArrayBytes[driverArrays_])
        throw unexplained(call, "not the size of driver array " + std::to_string(driverArrays_ + 1));
      ++driverArrays_;
      return Role::DriverArray;
    }
    if (openAhead(calls, at, directory_) < 0) throw unexplained(call, "a storage request outside an Open");
    return Role::UnitStorage;
  }

  // The driver closes a pair only once every line of both files is ended.
  Files endPair(int file) {
    // For file 2 or 3, clearing and setting the lowest bit gives 2 and 3.
    for (int f : {file & ~1, file | 1}) files_[f].ended = kLinesPerFile;
    return files_;
  }

  std::filesystem::path directory_;
  std::string programImage_;
  Files files_{};
  int driverArrays_ = 0;
};

}  // namespace

Files filesAfterFailure(const FaultPoint& point) {
  Files files = point.before;
  // The other open files still get their held lines when the run ends; the file at fault keeps
  // what had reached it. If held lines of file 2 fail with none written and 4 ended in both, file
  // 2 stays at 0 and file 3 goes to 4.
  for (int f = 0; f < 4; ++f)
    if (f != point.file && files[f].exists && !files[f].closed) files[f].lines = files[f].ended;
  return files;
}

std::vector<FaultPoint> classifyCalls(const std::vector<TracedCall>& calls,
                                      const std::filesystem::path& directory,
                                      const std::string& programImage) {
  // One Classifier per trace, since its counts and file states start from nothing.
  Classifier classifier(directory, programImage);
  std::vector<FaultPoint> points;
  for (std::size_t at = 0; at < calls.size(); ++at) points.push_back(classifier.classify(calls, at));
  return points;
}
