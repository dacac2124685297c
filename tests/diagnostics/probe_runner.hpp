// Runs the diagnostic probe in a child process with a clean environment and
// collects what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

struct ProbeRun {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 unless the child exited
  int signal = 0;       // the signal that ended the child, or 0
};

// `environment` holds "NAME=value" entries; nothing else is inherited. The
// child runs in `directory` (when not empty) without a core file limit.
ProbeRun runProbe(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {},
                  const std::string& directory = {});

// A fresh directory under the system's temporary directory, removed with
// its contents when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// The lines of `text`, each without its line end.
std::vector<std::string> splitLines(const std::string& text);
