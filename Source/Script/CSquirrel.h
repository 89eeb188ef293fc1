#pragma once
// CSquirrel: the script host. It owns the script machine, runs the start
// script one step per frame (loaded on the first step, resumed after each
// Suspend afterwards) and rebuilds the machine at a soft reset.
//
// This is the host's frame interface; the machine itself is attached by
// the script layer. Until a machine runs, a frame step finds nothing to run
// and reports the script as suspended.
#include <string>

#include "App/CObject.h"

namespace Vaskel {

class CSquirrel : public CObject {
public:
    // Run states of the start script.
    static constexpr int kNotLoaded = -1;
    static constexpr int kFinished = 0;
    static constexpr int kRunning = 1;
    static constexpr int kSuspended = 2;

    using VmCreatedHook = int (*)();

    CSquirrel();
    ~CSquirrel() override;

    void initializeVM();
    void closeVM();
    // Ends every task's objects, then builds a new machine.
    void restart();
    // One script step of the main task; stores and returns the new run state.
    virtual int runFrame();

    int runState = kNotLoaded;
    std::string startScriptPath;
    VmCreatedHook vmCreatedHook = nullptr;
};

}  // namespace Vaskel
