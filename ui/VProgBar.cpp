// The progress object: notifications framed by message-dispatching waits.
#include "ui/VProgBar.h"

#include <utility>

#include "util/Utils.h"

namespace {

// Even a zero wait dispatches the thread's queue once; it neither sleeps nor
// yields, since a download reports after every block and either would cost
// as much as the block's own wait.
void Wait(int milliseconds) {
    if (milliseconds > 0) {
        WaitPumping(0, milliseconds);
    } else {
        DispatchMessages();
    }
}

}  // namespace

TProgBar::TProgBar(TProgressProc progressProc) : ProgressProc(std::move(progressProc)) { Reset(); }

TProgBar::~TProgBar() { Finish(0, 0); }

void TProgBar::Reset() {
    for (int kind = 0; kind < 3; ++kind) {
        DelayBefore[kind] = 0;
        DelayAfter[kind] = 0;
    }
    Cancelled = false;
}

void TProgBar::Notify(int kind, int position, int max, const Text& text, ProgressMode mode, int procMax, int procPosition,
                      int step) {
    Wait(DelayBefore[kind - 1]);
    if (OnEvent) OnEvent(*this, kind, position, max, text);
    if (ProgressProc) ProgressProc(mode, 0, procMax, procPosition, step, text);
    Wait(DelayAfter[kind - 1]);
}

void TProgBar::Start(int position, int max) { Notify(1, position, max, Text(), ProgressMode::Range, max, position, 1); }

void TProgBar::Advance(const Text& text) { Notify(2, 0, 0, text, ProgressMode::Step, 0, 0, 0); }

void TProgBar::AdvanceBy(int steps, const Text& text) { Notify(2, steps, 0, text, ProgressMode::Step, 0, 0, steps); }

void TProgBar::Finish(int waitBefore, int waitAfter) {
    Wait(waitBefore);
    Notify(3, 0, 0, Text(), ProgressMode::Range, 0, 0, 1);
    Wait(waitAfter);
}

void TProgBar::ShowCaption(const Text& text) {
    if (OnEvent) OnEvent(*this, 5, 0, 0, text);
    Wait(0);
}
