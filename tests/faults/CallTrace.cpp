/*
 * Turns the text of a trace into records, one for each non-empty line, in the order of the file.
 * The first four fields are the same for every kind; the kind then decides which others are read.
 * Names are matched against those kindName gives, so reading and naming cannot drift apart.
 */
#include "CallTrace.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

CallKind kindNamed(const std::string& name) {
  for (CallKind kind : kCallKinds)
    if (name == kindName(kind)) return kind;
  throw std::runtime_error("unknown kind of call in the trace: " + name);
}

// What follows the first blank, without it.
std::string rest(std::istringstream& fields) {
  std::string text;
  std::getline(fields >> std::ws, text);
  return text;
}

// "WRITE 3 prog write 5 57 /tmp/a b" gives number 3, descriptor 5, 57 bytes and the file "/tmp/a
// b": the name comes last because it may hold blanks.
TracedCall parseLine(const std::string& line) {
  std::istringstream fields(line);
  std::string kind;
  TracedCall call{};
  fields >> kind >> call.number >> call.image >> call.function;
  call.kind = kindNamed(kind);
  switch (call.kind) {
    case CallKind::Malloc:
    case CallKind::New:
    case CallKind::Getcwd:
      fields >> call.bytes;
      break;
    case CallKind::Open:
      call.file = rest(fields);
      break;
    case CallKind::Write:
      fields >> call.descriptor >> call.bytes;
      call.file = rest(fields);
      break;
    case CallKind::Close:
    case CallKind::Fstat:
      fields >> call.descriptor;
      call.file = rest(fields);
      break;
  }
  // One check is enough, since a stream that has failed stays failed through the later reads.
  if (fields.fail()) throw std::runtime_error("unreadable trace line: " + line);
  return call;
}

}  // namespace

const char* kindName(CallKind kind) {
  switch (kind) {
    case CallKind::Malloc: return "MALLOC";
    case CallKind::New: return "NEW";
    case CallKind::Open: return "OPEN";
    case CallKind::Write: return "WRITE";
    case CallKind::Close: return "CLOSE";
    case CallKind::Fstat: return "FSTAT";
    case CallKind::Getcwd: return "GETCWD";
  }
  return "?";
}

std::vector<TracedCall> readCallTrace(const std::filesystem::path& trace) {
  std::ifstream in(trace);
  if (!in) throw std::runtime_error("no trace at " + trace.string());
  std::vector<TracedCall> calls;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) calls.push_back(parseLine(line));
  return calls;
}
