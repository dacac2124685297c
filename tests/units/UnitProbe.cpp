// Runs the unit operations named on its command line, in order, then exits
// with status 0 (unless an operation ends the run first):
//   open UNIT NAME   field UNIT VALUE   end UNIT   close UNIT   close-all
// and three ways of changing the process's standing before the next one:
//   as-nobody        drop root privileges for the user "nobody"
//   max-files N      allow at most N open file descriptors
//   cd-removed       move into a new directory that is then removed
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "units/Units.hpp"

namespace {

[[noreturn]] void fail(const char* what, const char* detail) {
  std::fprintf(stderr, "unit_probe: %s%s\n", what, detail);
  std::exit(125);
}

void becomeNobody() {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) fail("no user ", "nobody");
  if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
    fail("cannot become ", "nobody");
  }
}

void limitOpenFiles(const char* count) {
  const rlimit limit{std::strtoul(count, nullptr, 10), std::strtoul(count, nullptr, 10)};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) fail("cannot limit open files to ", count);
}

void enterRemovedDirectory() {
  if (mkdir("gone", 0755) != 0 || chdir("gone") != 0 || rmdir("../gone") != 0) {
    fail("cannot enter a removed directory", "");
  }
}

int unitNumber(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* operation = argv[i];
    const auto operand = [&]() -> const char* {
      if (i + 1 >= argc) fail("missing operand of ", operation);
      return argv[++i];
    };
    if (std::strcmp(operation, "open") == 0) {
      const int unit = unitNumber(operand());
      openUnit(unit, operand());
    } else if (std::strcmp(operation, "field") == 0) {
      const int unit = unitNumber(operand());
      writeField(unit, std::strtod(operand(), nullptr));
    } else if (std::strcmp(operation, "end") == 0) {
      endRecord(unitNumber(operand()));
    } else if (std::strcmp(operation, "close") == 0) {
      closeUnit(unitNumber(operand()));
    } else if (std::strcmp(operation, "close-all") == 0) {
      closeAllUnits();
    } else if (std::strcmp(operation, "as-nobody") == 0) {
      becomeNobody();
    } else if (std::strcmp(operation, "max-files") == 0) {
      limitOpenFiles(operand());
    } else if (std::strcmp(operation, "cd-removed") == 0) {
      enterRemovedDirectory();
    } else {
      fail("unknown operation ", operation);
    }
  }
  return 0;
}
