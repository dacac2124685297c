// What each call of a normal run stands for in the program's steps, and what
// the four files hold when it is made: the ground from which the end of a
// run that fails at that call follows.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "CallTrace.hpp"

enum class Role {
  DriverArray,              // one of the driver's four storage requests
  UnitStorage,              // storage that an Open takes for its unit
  UnitDirectory,            // an Open asks for the working directory
  UnitOpen,
  UnitStatus,               // an Open reads the status of the opened file
  UnitLine,                 // an End record hands its line to the file
  UnitHeldLines,            // a Close writes out the lines held for its file
  UnitClose,
  KernelScratch,            // a scratch array of the kernel
};

const char* roleName(Role role);

struct UnitFile {
  int unit;
  const char* name;
  const std::string* content;  // what a successful run leaves in it
};

// Units 2000, 3000, 4000 and 5000 in the order the driver opens them; files
// 0 and 1 form the old pair, 2 and 3 the new one.
extern const UnitFile kUnitFiles[4];

struct FileState {
  bool exists = false;
  bool closed = false;
  int lines = 0;  // complete lines handed over to the file, from the first
  int ended = 0;  // lines ended on its unit, held back ones included
};
using Files = std::array<FileState, 4>;

struct FaultPoint {
  TracedCall call;
  Role role;
  int file = -1;  // the unit file concerned (index into kUnitFiles), or -1
  Files before;   // the files when the call is made
};

// What a file holds at the end of a run that fails at `point`: the ending
// path closes every unit still open, writing what it held, but not the unit
// whose operation failed, whose held lines are dropped.
Files filesAfterFailure(const FaultPoint& point);

// The calls of a normal run made in `directory`, each with its role. A call
// that fits no role throws std::runtime_error: a new kind of call in the
// program needs its end decided before the sweep can judge it. A normal run
// opens no file but the four: the traceback reads debug information only
// when it is written.
std::vector<FaultPoint> classifyCalls(const std::vector<TracedCall>& calls,
                                      const std::filesystem::path& directory,
                                      const std::string& programImage);
