// Engine command line, switch removal and the temporary-drive notice.
#include "stub/SetupRules.h"

#include "util/Numbers.h"

// For thread id 4660 the suffix is "_4660".
Text ThreadSuffix(uint32_t threadId) { return "_" + std::to_string(threadId); }

Text RemoveSwitch(const Text& commandLine, const Text& switchName) {
    // An empty switch name counts as absent, because find("") would match at 0 and cut the line's
    // start up to its first "/".
    size_t at = switchName.empty() ? Text::npos : commandLine.find(switchName);
    if (at == Text::npos) return commandLine;
    // Up to the next switch; a "/" inside a quoted value belongs to the value.
    size_t end = at + 1;
    bool quoted = false;
    for (; end < commandLine.size() && (quoted || commandLine[end] != '/'); ++end) {
        if (commandLine[end] == '"') quoted = !quoted;
    }
    return commandLine.substr(0, at) + commandLine.substr(end);
}

Text SizeMBText(double bytes) {
    double mb = bytes > 0 ? bytes / 1048576.0 : 0.0;
    // Exactly 10 MB takes 2 decimals, since the test is "> 10". Zero or negative bytes give 0 with
    // 3 decimals.
    int decimals = mb > 10 ? 1 : (mb >= 1 ? 2 : 3);
    return FixedText(mb, decimals);
}

Text EngineProgramPath(const Text& folder, const Text& entry) {
    // Without a "*", find gives npos and substr keeps the whole entry, so "bin/Engine.exe" becomes
    // folder\bin\Engine.exe.
    return SetBackslash(folder, true) + ReplaceChar(Trim(entry.substr(0, entry.find('*'))), '/', '\\');
}

Text EngineCommandLine(const EngineLaunch& launch) {
    Text program = launch.entry;
    Text parameters = launch.parameters;
    size_t star = launch.entry.find('*');
    // Entry "Engine.exe* /Q" with parameters "/A" gives program "Engine.exe" and parameters "/A
    // /Q".
    if (star != Text::npos) {
        program = Trim(launch.entry.substr(0, star));
        parameters = Trim(parameters + " " + Trim(launch.entry.substr(star + 1)));
    }
    Text command = SetBackslash(launch.folder, true) + program;
    if (!parameters.empty()) command += " " + parameters;
    command += " /TH_ID=" + launch.threadSuffix;
    // The whole line is searched, so an "/OriginExe=" from the parameters or the entry wins over
    // the own path.
    if (command.find("/OriginExe=") == Text::npos) command += " /OriginExe=\"" + launch.ownExePath + "\"";
    if (launch.autoUpdateProg) command += " /AutoUpdateProg";
    return RemoveSwitch(RemoveSwitch(command, "/SpanCdLvl="), "/SpanDiskFName1=");
}

Text TempSpaceNotice(const TempSpaceTexts& texts, const Text& folder, bool informTempDrive, double need,
                     double freeBytes) {
    Text text = informTempDrive ? texts.s2 : Text();
    // Lacking space replaces the optional notice even when informTempDrive is false, and need
    // equal to freeBytes counts as lacking.
    if (need >= freeBytes) text = texts.s3;
    if (text.empty()) return text;
    text += texts.s4 + texts.s5 + texts.s6;
    Text drive = folder.empty() ? Text() : UpperText(folder.substr(0, 1)) + ":";
    text = ReplaceAll(text, "<DRIVE>", drive);
    text = ReplaceAll(text, "<SPACE_REQ>", SizeMBText(need));
    return ReplaceAll(text, "<SPACE_AVAIL>", SizeMBText(freeBytes));
}
