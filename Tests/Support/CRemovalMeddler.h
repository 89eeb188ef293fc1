#pragma once
// Another writer that acts right inside a clean-up: while it lives, it
// puts a file of its own at a name that a removal of a held file's name
// (Platform/HeldFileRemoval.h) is taking, at the step of that removal the
// test asks for, by renaming the file onto the name as an editor saves.
// What used to be a race of a few microseconds is thus met every time.
#include <string>
#include <vector>

#include "Platform/HeldFileRemoval.h"

class CRemovalMeddler {
public:
    struct SMeddling {
        Platform::EHeldRemovalStep step;
        std::string contents;  // of the file renamed onto the name
    };

    // Acts at the removals of names that begin with `start` (a whole name,
    // or the part a name made with a random part begins with): each
    // meddling once, the first time its step is reached.
    CRemovalMeddler(std::string start, std::vector<SMeddling> meddlings);
    // The removals go on undisturbed.
    ~CRemovalMeddler();
    CRemovalMeddler(const CRemovalMeddler&) = delete;
    CRemovalMeddler& operator=(const CRemovalMeddler&) = delete;

    // How many meddlings took place.
    int done() const { return m_done; }
    // Why a meddling failed, "" while none did.
    const std::string& failure() const { return m_failure; }

private:
    void meddle(int folder, const std::string& name, Platform::EHeldRemovalStep step);

    std::string m_start;
    std::vector<SMeddling> m_meddlings;
    std::vector<bool> m_met;
    int m_done = 0;
    std::string m_failure;
};
