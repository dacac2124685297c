// Failures of the unit operations, each ending a probe run: the system-error
// line (when a system call failed), the severe message, the exit status, and
// what the files hold afterwards.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TestFiles.hpp"
#include "UnitProbeRun.hpp"
#include "units/ElementField.hpp"

namespace {

using Preparation = std::function<void(const ScratchDirectory&)>;

// One row of the table: prepare fills a fresh directory, the probe runs operations there with
// environment added, and error, messages and exitStatus are compared before check looks at the
// files.
struct FailureCase {
  const char* name;
  Preparation prepare;
  std::vector<std::string> operations;
  std::vector<std::string> environment;
  int error;                 // the error number of the system-error line; 0 for none
  std::string messages;      // the message lines; "@" stands for the directory
  // Mostly the number of the last severe message. A process status keeps only the low eight bits,
  // so message 603 ends the run with 603 - 512 = 91.
  int exitStatus;
  Preparation check;         // what the files hold afterwards
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

std::string withDirectory(std::string text, const std::string& directory) {
  // The search resumes behind the inserted path, so an @ within the directory's own name is not
  // replaced again.
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + directory.size())) {
    text.replace(at, 1, directory);
  }
  return text;
}

// One field as a whole record: the 23 characters, the blank after the field and the line feed, 25
// bytes in all.
std::string line(double value) {
  char field[kElementFieldWidth];
  formatElementField(value, field);
  return std::string(field, kElementFieldWidth) + " \n";
}

// Serves both as a preparation and as a check, so the test can call either without asking whether
// it is set.
const Preparation nothing = [](const ScratchDirectory&) {};

// /dev/full opens normally but answers every write with ENOSPC. Through the link the unit gets a
// name inside the directory, which the message then shows.
void fullDevice(const ScratchDirectory& directory) {
  ASSERT_EQ(symlink("/dev/full", (directory / "full.dat").c_str()), 0);
}

const char kEarlierContent[] = "earlier content\n";

// Root may write in spite of mode 0444, so the cases using this file switch to as-nobody before
// they open it.
void readOnlyFile(const ScratchDirectory& directory) {
  writeFile(directory / "ro.dat", kEarlierContent);
  ASSERT_EQ(chmod((directory / "ro.dat").c_str(), 0444), 0);
}

// A socket's name opens with ENXIO: a name whose device is not there.
void socketFile(const ScratchDirectory& directory) {
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = directory / "socket";
  // Strictly less, so that the copy below has room for the terminating zero.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Closing the socket leaves its name in the directory, and that name is what the probe tries to
  // open.
  close(listener);
}

// The lambda copies content but only the pointer name, so name must be a string literal or
// otherwise outlive the case.
Preparation holds(const char* name, std::string content) {
  return [=](const ScratchDirectory& directory) { EXPECT_EQ(readFile(directory / name), content) << name; };
}

// access runs in the test process after the probe has ended, so it asks whether the name exists,
// whichever user the probe had become.
Preparation isAbsent(const char* name) {
  return [=](const ScratchDirectory& directory) {
    EXPECT_NE(access((directory / name).c_str(), F_OK), 0) << name;
  };
}

// Operations run in order, so as-nobody, max-files and cd-removed stand before the open they are
// meant to affect. In the case with kept.dat, that file is opened before as-nobody, because the
// directory's mode 0755 lets only its owner create files. The as-nobody cases need a test run with
// root privileges: the probe exits with 125 if it cannot change user. The two full.dat cases that
// differ in FORT_BUFFERED show the same ENOSPC arriving at the end of the record or only at the
// close.
const std::vector<FailureCase>& failureCases() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<FailureCase> cases{
      {"MissingDirectory", nothing, {"open", "2000", "missing/Slater_old.dat"}, {}, ENOENT,
       "forrtl: severe (29): file not found, unit 2000, file @/missing/Slater_old.dat\n", 29, nothing},
      {"SecondFileOfAPair", nothing, {"open", "2000", "a.dat", "open", "3000", "missing/b.dat"}, {}, ENOENT,
       "forrtl: severe (29): file not found, unit 3000, file @/missing/b.dat\n", 29, holds("a.dat", "")},
      {"WorkingDirectoryUnknown", nothing, {"cd-removed", "open", "2000", "x.dat"}, {}, ENOENT,
       "forrtl: severe (29): file not found, unit 2000, file ./x.dat\n", 29, nothing},
      {"PermissionDenied", nothing, {"as-nobody", "open", "2000", "Slater_old.dat"}, {}, EACCES,
       "forrtl: severe (9): permission to access file denied, unit 2000, file @/Slater_old.dat\n", 9,
       isAbsent("Slater_old.dat")},
      {"ReadOnlyFile", readOnlyFile, {"as-nobody", "open", "2000", "ro.dat", "field", "2000", "1"}, {}, 0,
       "forrtl: severe (47): write to READONLY file, unit 2000, file @/ro.dat\n", 47,
       holds("ro.dat", kEarlierContent)},
      // The ending path writes out what another unit holds back.
      {"ReadOnlyFileWhileAnotherUnitHoldsLines", readOnlyFile,
       {"open", "3000", "kept.dat", "field", "3000", "1", "end", "3000", "as-nobody", "open", "2000", "ro.dat",
        "field", "2000", "1"},
       {"FORT_BUFFERED=yes"}, 0, "forrtl: severe (47): write to READONLY file, unit 2000, file @/ro.dat\n", 47,
       holds("kept.dat", line(1))},
      {"NotADirectory", [](const ScratchDirectory& d) { writeFile(d / "plain", ""); },
       {"open", "2000", "plain/x.dat"}, {}, ENOTDIR,
       "forrtl: severe (43): file name specification error, unit 2000, file @/plain/x.dat\n", 43, nothing},
      {"NameTooLong", nothing, {"open", "2000", std::string(300, 'n')}, {}, ENAMETOOLONG,
       "forrtl: severe (43): file name specification error, unit 2000, file @/" + std::string(300, 'n') + "\n", 43,
       nothing},
      {"NoSuchDevice", socketFile, {"open", "2000", "socket"}, {}, ENXIO,
       "forrtl: severe (42): no such device, unit 2000, file @/socket\n", 42, nothing},
      {"DirectoryInPlaceOfTheFile", [](const ScratchDirectory& d) { mkdir((d / "adir").c_str(), 0755); },
       {"open", "2000", "adir"}, {}, EISDIR, "forrtl: severe (30): open failure, unit 2000, file @/adir\n", 30,
       nothing},
      // A leak checker, when built in, needs descriptors of its own at exit.
      {"TooManyOpenFiles", nothing, {"max-files", "3", "open", "2000", "a.dat"}, {"LSAN_OPTIONS=detect_leaks=0"},
       EMFILE,
       "forrtl: severe (603): too many open files\n", 91, isAbsent("a.dat")},
      {"NoSpaceAtEndRecord", fullDevice, {"open", "2000", "full.dat", "field", "2000", "1", "end", "2000"}, {},
       ENOSPC, "forrtl: severe (38): error during write, unit 2000, file @/full.dat\n", 38, nothing},
      {"NoSpaceAtCloseWhenBuffered", fullDevice,
       {"open", "2000", "full.dat", "field", "2000", "1", "end", "2000", "close", "2000"}, {"FORT_BUFFERED=yes"},
       ENOSPC, "forrtl: severe (28): CLOSE error, unit 2000, file @/full.dat\n", 28, nothing},
      {"UnitNotOpen", nothing, {"field", "7", "1"}, {}, EBADF,
       "forrtl: severe (38): error during write, unit 7, file \n", 38, nothing},
      // A close on the way out fails: message 28 alone, and its number ends
      // the run.
      {"CloseFailsOnTheWayOut", fullDevice,
       {"open", "2000", "full.dat", "field", "2000", "1", "end", "2000", "end", "7"}, {"FORT_BUFFERED=yes"}, EBADF,
       "forrtl: severe (38): error during write, unit 7, file \n"
       "forrtl: severe (28): CLOSE error, unit 2000, file @/full.dat\n",
       28, nothing},
  };
  return cases;
}

class UnitFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Failures, UnitFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(UnitFailureTest, EndsTheRunWithItsMessage) {
  const FailureCase& c = GetParam();
  ScratchDirectory directory;
  c.prepare(directory);
  const RunOutcome result = runProbe(directory.path(), c.operations, c.environment);
  // An error of 0 means that no system call failed, as when a field goes to a read-only unit, and
  // then no such line may appear.
  const std::string systemLine = c.error != 0 ? std::string("forrtl: ") + std::strerror(c.error) + "\n" : "";
  // The whole of standard error is compared, so an additional line, such as a sanitizer's report,
  // fails the case as well.
  EXPECT_EQ(result.err, systemLine + withDirectory(c.messages, directory.path()));
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  // Must come before directory goes out of scope, since its destructor removes the files.
  c.check(directory);
}

}  // namespace
