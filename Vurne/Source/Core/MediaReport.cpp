#include "Vurne/MediaReport.h"

#include <mutex>
#include <set>
#include <utility>

#include "Util/CoreLog.h"

namespace Vurne {

namespace {

// A game that makes up names without end cannot grow the list (or the log)
// without end: past this many names the rest go unnamed.
constexpr size_t kMaxRememberedNames = 4096;

std::mutex reportedMutex;

std::set<std::pair<std::string, std::string>>& reportedNames()
{
    static auto* names = new std::set<std::pair<std::string, std::string>>;
    return *names;
}

// True the first time a kind and name are seen.
bool firstReport(const char* kind, const std::string& name)
{
    std::lock_guard<std::mutex> lock(reportedMutex);
    auto& names = reportedNames();
    if (names.size() > kMaxRememberedNames) return false;
    if (names.size() == kMaxRememberedNames) {
        names.emplace("", "");  // the note below is printed once
        ReportFailure("more files cannot be read; they are not named");
        return false;
    }
    return names.emplace(kind, name).second;
}

}  // namespace

std::string DescribeUnreadableMedia(const char* kind, const std::string& name, const std::string& reason)
{
    return std::string("cannot read ") + kind + " " + name + ": " + reason;
}

void ReportUnreadableMedia(const char* kind, const std::string& name, const std::string& reason)
{
    if (firstReport(kind, name)) ReportFailure(DescribeUnreadableMedia(kind, name, reason));
}

}  // namespace Vurne
