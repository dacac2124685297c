// Runs the unit probe in a directory of its own and collects what it leaves.
#pragma once

#include <string>
#include <vector>

struct ProbeResult {
  int exitStatus;   // -1 when the probe did not exit normally
  int signal;       // the signal that ended it, or 0
  std::string standardError;
};

// A fresh directory under /tmp, searchable by every user, removed with its
// content when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs the probe with `operations` as its arguments, in `directory`, with a
// clean environment (no traceback after a diagnostic) plus `environment`.
ProbeResult runProbe(const std::string& directory, const std::vector<std::string>& operations,
                     const std::vector<std::string>& environment = {});

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
