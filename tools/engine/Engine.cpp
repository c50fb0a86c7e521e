// Engine.exe: the reference setup engine. It is what a setup package carries
// as its first file, and it does the least a real engine must do to work with
// the stub, plus enough to make a demo real:
//
// - takes the stub's switches ("/TH_ID=_<thread id>", "/OriginExe=", the
//   setup's command tail);
// - reads its script "engine.ini" beside itself (section [Engine]);
// - joins split pieces (name, name.00002, ...) and copies the application
//   files "NNNNN#name" into InstallDir, dropping the "NNNNN#" index; a name
//   with folders ("NNNNN#bin\tool.exe") installs into those folders;
// - may show a dialog of class ".SDialog_Class_Name." + the thread suffix for
//   DialogSeconds seconds (the stub waits until it is gone); with
//   DialogDetached=1 a second engine process shows it while the first ends;
// - removes the completion atom "UsbbZcmzxmXsfvBuquuVrNlymu" + the thread
//   suffix when it completes (unless KeepAtom=1);
// - exits with ExitCode.
//
// - with WriteOriginal=1 and "/OriginalInfoFile=" (the agent's information
//   file, passed when the agent installs an update), writes what an installer
//   records of the new publication into the product's .original file beside
//   it: "VersionOriginal" := "VersionNew" and "Stamp" (section OriginalSetup).
//
// - logs how it was asked to show ("show N", the show command of its start).
//
// engine.ini keys: InstallDir, ExitCode, KeepAtom, DialogSeconds,
// DialogDetached, WriteOriginal, and CommandLog (a file to which the engine
// appends its command line, the files it found with their DOS dates and the
// files it installed, one per line: what the end-to-end tests read).
#include <windows.h>

#include <vector>

#include "stub/Switches.h"
#include "util/Files.h"
#include "util/Handles.h"
#include "util/Numbers.h"
#include "util/Platform.h"
#include "util/Text.h"
#include "util/Utils.h"

namespace {

constexpr char kAtomName[] = "UsbbZcmzxmXsfvBuquuVrNlymu";
constexpr char kDialogClass[] = ".SDialog_Class_Name.";
constexpr char kSection[] = "Engine";

struct Script {
    Text installDir;
    int exitCode = 0;
    bool keepAtom = false;
    int dialogSeconds = 0;
    bool dialogDetached = false;
    bool writeOriginal = false;
    Text commandLog;
};

Script ReadScript(const Text& file) {
    Script s;
    s.installDir = ReadIniString(file, kSection, "InstallDir", "");
    s.exitCode = static_cast<int>(ReadIniInt(file, kSection, "ExitCode", 0));
    s.keepAtom = ReadIniInt(file, kSection, "KeepAtom", 0) == 1;
    s.dialogSeconds = static_cast<int>(ReadIniInt(file, kSection, "DialogSeconds", 0));
    s.dialogDetached = ReadIniInt(file, kSection, "DialogDetached", 0) == 1;
    s.writeOriginal = ReadIniInt(file, kSection, "WriteOriginal", 0) == 1;
    s.commandLog = ReadIniString(file, kSection, "CommandLog", "");
    return s;
}

void Log(const Script& script, const Text& line) {
    if (!script.commandLog.empty()) AppendTextToFile(script.commandLog, line + "\r\n", 0);
}

// "NNNNN#name" -> name; empty when the file is not an application file.
Text ApplicationName(const Text& file) {
    if (file.size() < 7 || file[5] != '#') return Text();
    for (int i = 0; i < 5; ++i) {
        if (file[i] < '0' || file[i] > '9') return Text();
    }
    return file.substr(6);
}

// A later piece "name.NNNNN" (NNNNN >= 00002) is joined with its first one.
bool IsLaterPiece(const Text& file) {
    size_t dot = file.rfind('.');
    if (dot == Text::npos || file.size() - dot != 6) return false;
    int64_t number = 0;
    return TryParseInt64(file.substr(dot + 1), number) && number >= 2;
}

bool AppendFile(HANDLE out, const Text& from) {
    win::FileHandle in(CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!in.valid()) return false;
    std::vector<char> buffer(1 << 16);
    DWORD got = 0, put = 0;
    while (ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        if (!WriteFile(out, buffer.data(), got, &put, nullptr) || put != got) return false;
    }
    return true;
}

// Writes the file joined from its pieces (first, first.00002, ...).
bool InstallFile(const Text& source, const Text& target) {
    if (!MakeFolderTree(FolderPart(target))) return false;
    win::FileHandle out(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!out.valid() || !AppendFile(out.get(), source)) return false;
    for (int k = 2;; ++k) {
        Text piece = source + "." + ZeroPad(k, 5);
        if (GetFileAttributesA(piece.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
        if (!AppendFile(out.get(), piece)) return false;
    }
}

uint32_t DosDateOf(const WIN32_FIND_DATAA& found) {
    FILETIME local;
    WORD date = 0, time = 0;
    FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
    FileTimeToDosDateTime(&local, &date, &time);
    return (static_cast<uint32_t>(date) << 16) | time;
}

// Calls visit(path below folder, find data) for every file below folder,
// subfolders included; a link to a folder is not entered.
template <class Visit>
void ForEachFile(const Text& folder, const Text& below, const Visit& visit) {
    WIN32_FIND_DATAA found;
    win::FindHandle find(FindFirstFileA((folder + below + "*").c_str(), &found));
    for (bool more = find.valid(); more; more = FindNextFileA(find.get(), &found)) {
        const Text name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            visit(below + name, found);
        } else if (name != "." && name != ".." && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            ForEachFile(folder, below + name + "\\", visit);
        }
    }
}

// Every extracted file with its DOS date, as the stub left them.
void LogExtractedFiles(const Text& folder, const Script& script) {
    ForEachFile(folder, Text(), [&](const Text& file, const WIN32_FIND_DATAA& found) {
        Log(script, "found " + file + " " + std::to_string(DosDateOf(found)));
    });
}

// The application files go to InstallDir under their names without the
// index: "00003#bin\tool.exe" (a file of a subfolder, which the stub
// extracted into the folder "00003#bin") becomes InstallDir\bin\tool.exe,
// its folders made as the file is written.
bool InstallApplicationFiles(const Text& folder, const Script& script) {
    if (script.installDir.empty()) return true;
    bool ok = true;
    ForEachFile(folder, Text(), [&](const Text& file, const WIN32_FIND_DATAA&) {
        const Text name = ApplicationName(file);
        if (name.empty() || IsLaterPiece(file)) return;
        const Text target = SetBackslash(script.installDir, true) + ReplaceChar(name, '/', '\\');
        const bool installed = InstallFile(folder + file, target);
        Log(script, (installed ? "installed " : "FAILED ") + target);
        ok = ok && installed;
    });
    return ok;
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A window of the class the stub waits for, kept for the given time.
void ShowDialog(const Text& threadSuffix, int seconds) {
    const Text className = kDialogClass + threadSuffix;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DialogProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className.c_str();
    win::WindowClass registered(wc.hInstance, RegisterClassA(&wc));
    win::Window dialog(CreateWindowA(className.c_str(), "Setup", WS_OVERLAPPED | WS_CAPTION, 100, 100, 300, 120,
                                     nullptr, nullptr, wc.hInstance, nullptr));
    WaitPumping(0, int64_t{seconds} * 1000);
}

// How long the first engine waits for the second one's dialog to appear:
// a loaded machine may take seconds to start a program.
constexpr DWORD kDetachedDialogWaitMs = 60000;

// The dialog from a second engine process, so that it outlives this one.
// This one ends only once the dialog is on the screen, as an engine that
// hands its dialog over does; otherwise a slow start of the second process
// would leave nothing for the stub to wait for.
void ShowDetachedDialog(const Text& threadSuffix, int seconds) {
    const Text program = OwnExePath(false);
    Text command = "\"" + program + "\" /dialog=" + threadSuffix + ":" + IntText(seconds);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return;
    win::KernelHandle process(info.hProcess);
    win::KernelHandle thread(info.hThread);
    const Text className = kDialogClass + threadSuffix;
    const DWORD start = GetTickCount();
    while (FindWindowA(className.c_str(), nullptr) == nullptr && GetTickCount() - start < kDetachedDialogWaitMs &&
           WaitForSingleObject(process.get(), 50) == WAIT_TIMEOUT) {
    }
}

void RemoveCompletionAtom(const Text& threadSuffix) {
    ATOM atom = GlobalFindAtomA((kAtomName + threadSuffix).c_str());
    if (atom != 0) GlobalDeleteAtom(atom);
}

// How the starter asked the engine's window to show ("show 0" for hidden),
// as a setup run in the background must ask.
void LogShowCommand(const Script& script) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    if (startup.dwFlags & STARTF_USESHOWWINDOW) Log(script, "show " + IntText(startup.wShowWindow));
}

// The .original file of an information file: beside it, its name cut before
// the first dot, then ".original" (Product.info gives Product.original).
Text OriginalFileOf(const Text& infoFile) {
    const Text name = FileNamePart(infoFile);
    return FolderPart(infoFile) + name.substr(0, name.find('.')) + ".original";
}

// Records the installed publication; false when the information file names
// no version.
bool WriteOriginal(const Text& infoFile, const Script& script) {
    const int64_t version = ReadIniInt(infoFile, "NewSetup", "VersionNew", 0);
    if (version <= 0) return false;
    const Text original = OriginalFileOf(infoFile);
    const bool written = WriteIniInt(original, "OriginalSetup", "VersionOriginal", version) &&
                         WriteIniInt(original, "OriginalSetup", "Stamp", ReadIniInt(infoFile, "NewSetup", "Stamp", 0));
    Log(script, Text(written ? "wrote " : "could not write ") + original + " VersionOriginal=" + IntText(version));
    return written;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    platform::RestrictLibrarySearch();
    const Text folder = OwnFolder(true);
    const Text tail = CommandTailOf(GetCommandLineA(), FileNamePart(OwnExePath(false)), OwnExePath(false));
    const Text threadSuffix = SwitchValueIn(tail, "/TH_ID=");
    const Script script = ReadScript(folder + "engine.ini");
    const Text detached = SwitchValueIn(tail, "/dialog=");
    if (!detached.empty()) {
        ShowDialog(TextBefore(detached, ":", ""), static_cast<int>(ParseInt64Or(TextAfter(detached, ":", ""), 0)));
        Log(script, "dialog closed");
        return 0;
    }
    Log(script, "command " + tail);
    LogShowCommand(script);
    LogExtractedFiles(folder, script);

    bool installed = InstallApplicationFiles(folder, script);
    const Text infoFile = SwitchValueIn(tail, "/OriginalInfoFile=");
    if (installed && script.writeOriginal && !infoFile.empty() && infoFile != "TRUE") WriteOriginal(infoFile, script);
    if (script.dialogSeconds > 0 && !threadSuffix.empty()) {
        if (script.dialogDetached) {
            ShowDetachedDialog(threadSuffix, script.dialogSeconds);
        } else {
            ShowDialog(threadSuffix, script.dialogSeconds);
        }
    }
    if (installed && !script.keepAtom && !threadSuffix.empty()) RemoveCompletionAtom(threadSuffix);
    Log(script, "exit " + IntText(script.exitCode));
    return installed ? script.exitCode : 1;
}
