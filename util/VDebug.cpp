// Trace output and stub log.
#include "util/VDebug.h"

#include "util/Dates.h"
#include "util/Files.h"
#include "util/Utils.h"

namespace {

// The viewer is a diagnostic tool; a hung one must not hang the program.
constexpr UINT kViewerTimeoutMs = 5000;

void SendToViewer(UINT message, const Text& chunk) {
    HWND viewer = FindWindowA(trace::kViewerClass, nullptr);
    if (!viewer) return;
    // The atom may fail (full table); the viewer is still told, with atom 0.
    win::GlobalAtom atom(GlobalAddAtomA(chunk.c_str()));
    DWORD_PTR result = 0;
    // The send returns only once the viewer has handled the message or given up, so the atom is
    // still alive while the viewer reads it; a hung viewer is abandoned at once.
    SendMessageTimeoutA(viewer, message, trace::kSourceNumber, atom.get(), SMTO_NORMAL | SMTO_ABORTIFHUNG,
                        kViewerTimeoutMs, &result);
}

}  // namespace

// viewerMessage_ is declared before buffer_, so it is set before the buffer exists; the buffer
// hands each chunk to Dispatch, which sends with it.
TTrace::TTrace()
    : viewerMessage_(RegisterWindowMessageA(trace::kViewerMessage)),
      buffer_([this](const Text& chunk) { Dispatch(chunk); }) {}

// Flushing under the lock keeps a half-filled chunk from being lost or mixed with another thread's
// line.
TTrace::~TTrace() {
    win::Lock hold(lock_);
    buffer_.Flush();
}

// The returned line holds lock_ until it is destroyed, so its text enters the buffer unbroken.
trace::LockedLine TTrace::Line() { return trace::LockedLine(lock_, buffer_); }

trace::LockedLine TTrace::PidLine() { return trace::LockedLine(lock_, buffer_, GetCurrentProcessId()); }

void TTrace::Dispatch(const Text& chunk) {
    if (trace::kTraceMode == 1 || trace::kTraceMode == 2) {
        // With mode 2 the file gets normalised line ends while the viewer gets the chunk
        // unchanged.
        AppendTextToFile(trace::kTraceFile, trace::NormaliseLineEnds(chunk), 0);
    }
    if (trace::kTraceMode == 0 || trace::kTraceMode == 2) SendToViewer(viewerMessage_, chunk);
}

void TTrace::EnableStubLog(const Text& path, const Text& indent) {
    logPath_ = path;
    logIndent_ = indent;
}

void TTrace::StubLog(const Text& text) const {
    if (logPath_.empty()) return;
    const Text stamp = StampText(LocalNow(), DateSeparator(), TimeSeparator());
    AppendTextToFile(logPath_, trace::StubLogLine(stamp, GetCurrentThreadId(), logIndent_, text), 0);
}

void TTrace::StubLog(const char* text) const {
    // Checking first skips building the text when the log is off.
    if (!logPath_.empty()) StubLog(Text(text));
}

void TTrace::StubLog(const char* label, const Text& value) const {
    if (!logPath_.empty()) StubLog(label + value);
}
