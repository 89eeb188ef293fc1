#pragma once
// Holds back, from the calling thread while it lives, every signal that ends
// a program through its clean-up (SIGINT, SIGTERM, SIGHUP and the other
// ending signals of StopSignalList.h): one that comes meanwhile is delivered
// once it ends. A replacement makes, names and renames its new file inside
// one, so that a program ended by a signal never ends between making a new
// file and entering it among those the handler removes, nor between giving
// it its name and renaming it over its target, nor between the renames of
// outputs that change together.
//
// Every thread a program starts is started inside one, and so holds these
// signals back from its first instruction on (a new thread inherits the
// mask of the thread that made it): the handler then runs only on the thread
// that holds them back around its own new files. The same goes for a
// library call that starts threads of its own (audio, windows, dialogs,
// decoders): the whole call is held, since its threads cannot be told from
// the rest of it, and a program the library starts meanwhile inherits the
// signals held back. The programs the game starts itself begin with none
// held back (Viewer.cpp).
#include <signal.h>

namespace Platform {

class CStopSignalBlock {
public:
    CStopSignalBlock();
    // The thread's signal mask as it was before.
    ~CStopSignalBlock();
    CStopSignalBlock(const CStopSignalBlock&) = delete;
    CStopSignalBlock& operator=(const CStopSignalBlock&) = delete;

private:
    sigset_t m_previous;
};

}  // namespace Platform
