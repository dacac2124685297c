// The record of the fatal signal being reported, set by the handler and read by
// the traceback.
#include "traceback/SignalRecord.hpp"

namespace {
const SignalRecord* volatile activeRecord = nullptr;
}

const SignalRecord* activeSignalRecord() noexcept { return activeRecord; }

void setActiveSignalRecord(const SignalRecord* record) noexcept { activeRecord = record; }
