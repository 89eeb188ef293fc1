#pragma once
// The files a run is asked to leave for tests and tools (VURNE_SCREENSHOT's
// last frame, VURNE_AUDIO_CAPTURE's sound) are written as the run ends, when
// no caller is left to take a result. A file that cannot be written is named
// on standard error and noted here, so that the game can end with a failure
// status: a harness that checks the status then never compares a stale file.
#include <string>

namespace Vurne {

// Writes "vurne: <reason>" as ReportFailure does, and notes the failure.
void ReportRecordingFailure(const std::string& reason);
// A new core starts with no failure noted.
void ForgetRecordingFailures();
// True once a failure was noted since the last ForgetRecordingFailures.
bool RecordingFailed();

}  // namespace Vurne
