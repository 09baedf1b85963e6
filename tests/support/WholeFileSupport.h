#pragma once
// While it lives, every whole-file write fails when it flushes its bytes to the disk, as a full or
// failing disk would: a writer that goes through kj::writeFileWhole reports the failure and
// leaves the old file, one that writes the file in place would not notice.
#include "engine/io/WholeFile.h"

namespace kjtest {

class FailingWholeFileWrites {
public:
    FailingWholeFileWrites() { kj::setWholeFileStepHook(&failAtFlush); }
    FailingWholeFileWrites(const FailingWholeFileWrites&) = delete;
    FailingWholeFileWrites& operator=(const FailingWholeFileWrites&) = delete;
    ~FailingWholeFileWrites() { kj::setWholeFileStepHook(nullptr); }

private:
    static bool failAtFlush(kj::WholeFileStep step) { return step != kj::WholeFileStep::Synced; }
};

} // namespace kjtest
