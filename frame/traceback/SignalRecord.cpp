#include "traceback/SignalRecord.hpp"

namespace {
const SignalRecord* volatile activeRecord = nullptr;
}

const SignalRecord* activeSignalRecord() noexcept { return activeRecord; }

void setActiveSignalRecord(const SignalRecord* record) noexcept { activeRecord = record; }
