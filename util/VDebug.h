// The trace output and the stub log, the program's two diagnostic outputs.
//
// Trace output: trace.Line() << pid << " text" << trace::endl; characters are
// buffered 128 at a time and handed over, under one lock, to an outside trace
// viewer: a window of class ".VDebug." that receives the registered message
// ".V_DebugMsg." with the source number and a global atom holding the chunk.
//
// Stub log: time-stamped lines in X_<name>.log beside the executable, written
// only by an agent whose package enables it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "util/Handles.h"
#include "util/TraceFormat.h"

namespace trace {

// Where chunks go: 0 = trace viewer only, 1 = trace file only, 2 = both.
constexpr int kTraceMode = 0;
constexpr WPARAM kSourceNumber = 1;
constexpr char kTraceFile[] = "C:\\ProgramData\\_vdebug.txt";
constexpr char kViewerClass[] = ".VDebug.";
constexpr char kViewerMessage[] = ".V_DebugMsg.";

// A trace line writer that holds the trace lock while it lives.
class LockedLine : public TraceLine {
public:
    LockedLine(win::CriticalSection& cs, TraceBuffer& buffer) : TraceLine(buffer), lock_(cs) {}
    // A line that begins with the process id.
    LockedLine(win::CriticalSection& cs, TraceBuffer& buffer, DWORD pid) : LockedLine(cs, buffer) { *this << pid; }

private:
    win::Lock lock_;
};

}  // namespace trace

// The two outputs of one process; start-up owns the one object in its
// context and every flow writes through it.
class TTrace {
public:
    TTrace();
    // Hands over what is left in the buffer.
    ~TTrace();
    TTrace(const TTrace&) = delete;
    TTrace& operator=(const TTrace&) = delete;

    // A trace line: Line() << pid << " text" << trace::endl.
    trace::LockedLine Line();
    // A trace line led by the process id, as most lines are: PidLine() << " text" << trace::endl.
    trace::LockedLine PidLine();
    // Hands one chunk to the trace file and/or the viewer, by the trace mode.
    void Dispatch(const Text& chunk);

    // The stub log into the file at path, each line after the indent; until
    // it is enabled, StubLog writes nothing.
    void EnableStubLog(const Text& path, const Text& indent);
    bool StubLogEnabled() const { return !logPath_.empty(); }
    const Text& StubLogFileName() const { return logPath_; }
    void StubLog(const Text& text) const;
    void StubLog(const char* text) const;
    // A line of the label followed by the value, joined only when the log is on.
    void StubLog(const char* label, const Text& value) const;

private:
    win::CriticalSection lock_;
    UINT viewerMessage_;
    trace::TraceBuffer buffer_;
    Text logPath_;
    Text logIndent_;
};
