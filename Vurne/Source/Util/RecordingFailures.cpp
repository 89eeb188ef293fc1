#include "Util/RecordingFailures.h"

#include <atomic>

#include "Util/CoreLog.h"

namespace Vurne {

namespace {

// The capture is written when the sound device goes, which may be on
// another thread than the one that asks.
std::atomic<bool> g_recordingFailed{false};

}  // namespace

void ReportRecordingFailure(const std::string& reason)
{
    ReportFailure(reason);
    g_recordingFailed = true;
}

void ForgetRecordingFailures()
{
    g_recordingFailed = false;
}

bool RecordingFailed()
{
    return g_recordingFailed;
}

}  // namespace Vurne
