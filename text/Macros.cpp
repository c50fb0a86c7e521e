// The macro vocabulary and its expansion order.
#include "text/Macros.h"

#include <cmath>

#include "text/VSUB.h"
#include "util/Numbers.h"

namespace {

struct TNamedValue {
    const char* macro;
    MacroValue value;
};

// Replaced whole, without suffix, before the folder macros.
const TNamedValue kIdentityMacros[] = {
    {"<LoggedUserName>", MacroValue::LoggedUserName},
    {"<UserName>", MacroValue::RegisteredOwner},
    {"<CompanyName>", MacroValue::RegisteredOrganization},
    {"<ComputerName>", MacroValue::ComputerName},
    {"<CurrentDomainName>", MacroValue::DomainName},
};

// Macros the value provider answers: macro, value name.
const char* const kProviderMacros[][2] = {
    {"<EnteredUserName>", "UserName"},
    {"<EnteredCompanyName>", "CompanyName"},
    {"<EnteredSerialNum>", "SerialNum"},
    {"<EnteredStartProgramMenu>", "EnteredStartProgramMenu"},
    {"<VendorCompanyName>", "VendorCompanyName"},
    {"<ProjectName>", "ProjectName"},
    {"<ProgramDescriptiveName>", "ProgramDescriptiveName"},
    {"<ProgramVersion>", "ProgramVersion"},
    {"<SelectedLanguage>", "SelectedLanguage"},
};

// Group A after "<UnInstallExePath>" and the runtime folders; each with the
// suffix.
const TNamedValue kGroupA[] = {
    {"<Application Folder>", MacroValue::InstallDir}, {"<Common Folder>", MacroValue::CommonDir},
    {"<Auxiliary Folder>", MacroValue::AuxDir},       {"<Windows Directory>", MacroValue::WindowsDir},
    {"<System Directory>", MacroValue::SystemDir},    {"<System16 Directory>", MacroValue::System16Dir},
};

// How a group B macro takes its value: the folder itself (with the suffix),
// or its first 3 ("C:\") or 2 ("C:") characters (without).
enum class Form { Folder, Drive, Disk };
struct TGroupB {
    const char* macro;
    MacroValue value;
    Form form;
};
const TGroupB kGroupB[] = {
    {"<WinDir>", MacroValue::WindowsDir, Form::Folder},
    {"<WinSysDir>", MacroValue::SystemDir, Form::Folder},
    {"<WinSys32Dir>", MacroValue::SystemDir, Form::Folder},
    {"<WinSys16Dir>", MacroValue::System16Dir, Form::Folder},
    {"<InstallDrive>", MacroValue::InstallDir, Form::Drive},
    {"<WinDrive>", MacroValue::WindowsDir, Form::Drive},
    {"<WinSysDrive>", MacroValue::SystemDir, Form::Drive},
    {"<OriginDrive>", MacroValue::OriginDir, Form::Drive},
    {"<InstallDisk>", MacroValue::InstallDir, Form::Disk},
    {"<WinDisk>", MacroValue::WindowsDir, Form::Disk},
    {"<WinSysDisk>", MacroValue::SystemDir, Form::Disk},
    {"<OriginDisk>", MacroValue::OriginDir, Form::Disk},
    {"<StartMenuDir>", MacroValue::StartMenuDir, Form::Folder},
    {"<ProgramFilesDir>", MacroValue::ProgramFilesDir, Form::Folder},
    {"<CommonFilesDir>", MacroValue::CommonFilesDir, Form::Folder},
    {"<FontDir>", MacroValue::FontDir, Form::Folder},
    {"<SrcDir>", MacroValue::OwnDir, Form::Folder},
    {"<OriginDir>", MacroValue::OriginDir, Form::Folder},
    {"<TempDir>", MacroValue::TempDir, Form::Folder},
    {"<ServiceDir>", MacroValue::OwnDir, Form::Folder},
    {"<UserDir>", MacroValue::UserDir, Form::Folder},
    {"<UserAppDataDir>", MacroValue::UserAppDataDir, Form::Folder},
    {"<UserLocalAppDataDir>", MacroValue::UserLocalAppDataDir, Form::Folder},
    {"<MyDocumentsDir>", MacroValue::MyDocumentsDir, Form::Folder},
    {"<UserStartMenuDir>", MacroValue::UserStartMenuDir, Form::Folder},
    {"<UserStartProgramMenuDir>", MacroValue::UserStartProgramMenuDir, Form::Folder},
    {"<UserDesktopDir>", MacroValue::UserDesktopDir, Form::Folder},
    {"<DocumentsAndSettingsDir>", MacroValue::DocumentsAndSettingsDir, Form::Folder},
    {"<AllUsersDir>", MacroValue::AllUsersDir, Form::Folder},
    {"<AllUsersAppDataDir>", MacroValue::AllUsersAppDataDir, Form::Folder},
    {"<AllUsersDocumentsDir>", MacroValue::AllUsersDocumentsDir, Form::Folder},
    {"<AllUsersStartMenuDir>", MacroValue::AllUsersStartMenuDir, Form::Folder},
    {"<AllUsersStartProgramMenuDir>", MacroValue::AllUsersStartProgramMenuDir, Form::Folder},
    {"<AllUsersDesktopDir>", MacroValue::AllUsersDesktopDir, Form::Folder},
};

// The installation folders' second names, removed when a group A macro was
// replaced, else replaced with the suffix.
const TNamedValue kInstallMacros[] = {
    {"<InstallDir>", MacroValue::InstallDir},
    {"<InstallCommonDir>", MacroValue::CommonDir},
    {"<InstallAuxDir>", MacroValue::AuxDir},
};
constexpr char kAbsoluteDir[] = "<AbsoluteDir>";
constexpr char kRunTimePrefix[] = "<RunTimeDir_";
constexpr int kRunTimeFolders = 8;

// PosIgnoreCase returns a 1-based position and 0 when the macro is absent; callers elsewhere use
// at - 1 as the index.
bool Holds(const Text& text, const Text& macro) { return PosIgnoreCase(macro, text) != 0; }

// Occurrences of the macro, ignoring case, not overlapping.
size_t CountOf(const Text& text, const Text& macro) {
    const Text upperText = UpperText(text);
    const Text upperMacro = UpperText(macro);
    size_t count = 0;
    // The search resumes past the whole match, so overlapping occurrences are counted once.
    for (size_t at = upperText.find(upperMacro); at != Text::npos; at = upperText.find(upperMacro, at + macro.size())) {
        ++count;
    }
    return count;
}

// Every occurrence, unless the result would pass kMaxMacroText (measured
// before it is made).
Text ReplaceWhole(const Text& text, const Text& macro, const Text& value) {
    // An empty macro would match at every position, and CountOf would then never advance.
    if (macro.empty()) return text;
    // Only a replacement that grows the text can pass the limit. The count > kMaxMacroText /
    // growth test comes first, so count * growth cannot overflow. For example, a 1000-character
    // text with 1100 ten-character macros and 1010-character values: 1000 + 1100 * 1000 exceeds
    // 1,048,576, so the text is returned unchanged.
    if (value.size() > macro.size()) {
        const size_t growth = value.size() - macro.size();
        const size_t count = CountOf(text, macro);
        if (count > 0 && (count > kMaxMacroText / growth || text.size() + count * growth > kMaxMacroText)) {
            return text;
        }
    }
    return ReplaceTextIgnoreCase(text, macro, value, 0, 0);
}

// Asks for the value only when the macro occurs.
Text ReplaceIfHeld(const Text& text, const Text& macro, FunctionRef<Text()> value, const Text& suffix,
                   bool withSuffix) {
    // The value callable runs only when the macro occurs, and at most once, so no system query is
    // made for an absent macro.
    if (!Holds(text, macro)) return text;
    return withSuffix ? ReplaceMacro(text, macro, value(), suffix) : ReplaceWhole(text, macro, value());
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Text Digits2(int value) { return ZeroPad(value, 2); }
Text Digits4(int value) { return ZeroPad(value, 4); }

// The text of a date form; empty for a character that names none.
Text DateForm(char form, const CivilTime& t, char dateSeparator, char timeSeparator, const Text& monthName) {
    // The two-digit year is the year modulo 100, so 2024 gives "24"; the four-digit year is
    // zero-padded.
    const Text dd = Digits2(t.day);
    const Text mm = Digits2(t.month);
    const Text yy = Digits2(t.year % 100);
    const Text yyyy = Digits4(t.year);
    switch (form) {
        case '#': return dd + dateSeparator + monthName + dateSeparator + yyyy;
        case '0': {
            // The date serial difference includes the time of day, and the fraction is cut toward
            // zero. 2000-01-02 12:00 gives 1.5, shown as "1"; half a day before 2000 gives -0.5,
            // shown as "0".
            const double days = DateTimeFromCivil(t) - DateTimeFromCivil(CivilTime{2000, 1, 1, 0, 0, 0, 0});
            return IntText(static_cast<int64_t>(std::trunc(days)));
        }
        case '1': return dd + "-" + mm + "-" + yy;
        case '2': return mm + "-" + dd + "-" + yy;
        case '3': return yy + "-" + mm + "-" + dd;
        case '4': return dd + "-" + mm + "-" + yyyy;
        case '5': return mm + "-" + dd + "-" + yyyy;
        case '6': return yyyy + "-" + mm + "-" + dd;
        case '7':
            return yyyy + "-" + mm + "-" + dd + " " + Digits2(t.hour) + timeSeparator + Digits2(t.minute) +
                   timeSeparator + Digits2(t.second);
        default: return Text();
    }
}

// Pos is 1-based, so any non-zero result means the part is present.
bool HasRelativePart(const Text& path) { return Pos("\\..", path) != 0 || Pos("..\\", path) != 0; }

}  // namespace

Text ReplaceMacro(const Text& text, const Text& macro, const Text& value, const Text& suffix) {
    const size_t at = PosIgnoreCase(macro, text);
    if (at == 0 || macro.empty()) return text;
    // after is the 0-based index just past the first occurrence. Only this first occurrence
    // decides whether every occurrence gets the suffix.
    const size_t after = at - 1 + macro.size();
    bool dropSuffix = after >= text.size();
    if (!dropSuffix) {
        const char next = text[after];
        // ",<WinDir>,x," has a ',' after the macro and a ',' at both ends, so the suffix is
        // dropped; "<WinDir>foo" is followed by a letter, so the suffix is added. The size check
        // keeps a one-character text from counting as a list.
        dropSuffix = next == ' ' ||
                     (text.size() > 1 && text.front() == next && text.back() == next && next != '<' &&
                      !IsAsciiLetter(next));
    }
    return ReplaceWhole(text, macro, dropSuffix ? value : value + suffix);
}

Text ExpandDateMacro(const Text& text, const CivilTime& now, char dateSeparator, char timeSeparator,
                     const Text& monthName) {
    static const Text kDate = "<Date=";
    const size_t at = PosIgnoreCase(kDate, text);
    if (at == 0) return text;
    const size_t form = at - 1 + kDate.size();
    // A '>' found at or after form also proves that form is inside the text, so text[form] can be
    // read.
    if (text.find('>', form) == Text::npos) return text;
    const Text value = DateForm(text[form], now, dateSeparator, timeSeparator, monthName);
    // A ">" after the form means a character follows it.
    if (value.empty()) return text;
    // "a<Date=6>b" on 2024-03-05: at is 2, form is index 7 (the '6'), and form + 2 keeps "b",
    // giving "a2024-03-052b" without the '6>' — that is, "a2024-03-05b".
    return text.substr(0, at - 1) + value + text.substr(form + 2);
}

Text ExpandMacroText(const Text& input, const Text& suffix, bool folderMacros, const TMacroSource& source) {
    // Without a '<' no macro can occur, so no callable is run.
    if (input.find('<') == Text::npos) return input;
    Text text = ExpandDateMacro(input, source.now, source.dateSeparator, source.timeSeparator, source.monthName);
    // valueOf returns a deferred thunk, so source.value runs only if ReplaceIfHeld finds the
    // macro.
    auto valueOf = [&source](MacroValue v) { return [&source, v] { return source.value(v); }; };
    auto provided = [&source](const Text& name) {
        return [&source, name] { return source.provider ? source.provider(name) : Text(); };
    };

    for (const TNamedValue& m : kIdentityMacros) text = ReplaceIfHeld(text, m.macro, valueOf(m.value), suffix, false);
    text = ReplaceWhole(text, "<LastExecutableExitCode>", "0");
    for (const auto& m : kProviderMacros) text = ReplaceIfHeld(text, m[0], provided(m[1]), suffix, false);
    // Taken after the macros that never carry a suffix. The later comparisons use it to tell
    // whether a folder macro changed the text.
    const Text snapshot = text;
    if (!folderMacros) return snapshot;

    text = ReplaceIfHeld(text, "<UnInstallExePath>", provided("UnInstallExePath"), suffix, false);
    // One prefix check saves the eight separate lookups when no runtime folder macro occurs.
    if (Holds(text, kRunTimePrefix)) {
        for (int n = 1; n <= kRunTimeFolders; ++n) {
            auto folder = [&source, n] { return source.runTimeDir ? source.runTimeDir(n) : Text(); };
            text = ReplaceIfHeld(text, kRunTimePrefix + IntText(n) + ">", folder, suffix, true);
        }
    }
    for (const TNamedValue& m : kGroupA) text = ReplaceIfHeld(text, m.macro, valueOf(m.value), suffix, true);
    // When "<UnInstallExePath>", a runtime folder or a group A macro changed the text, the
    // installation macros are removed, so the replacement pass that follows finds none of them.
    if (text != snapshot) {
        for (const TNamedValue& m : kInstallMacros) text = ReplaceWhole(text, m.macro, Text());
    }
    text = ReplaceWhole(text, kAbsoluteDir, Text());

    for (const TNamedValue& m : kInstallMacros) text = ReplaceIfHeld(text, m.macro, valueOf(m.value), suffix, true);
    // Removed a second time because the installation folder values just inserted are scanned here
    // and may hold the macro.
    text = ReplaceWhole(text, kAbsoluteDir, Text());
    for (const TGroupB& m : kGroupB) {
        if (!Holds(text, m.macro)) continue;
        // The value is asked once for each macro that occurs. Drive and Disk keep only its first 3
        // or 2 characters, and an empty value gives empty text.
        const Text value = source.value(m.value);
        switch (m.form) {
            case Form::Folder: text = ReplaceMacro(text, m.macro, value, suffix); break;
            case Form::Drive: text = ReplaceWhole(text, m.macro, value.substr(0, 3)); break;
            case Form::Disk: text = ReplaceWhole(text, m.macro, value.substr(0, 2)); break;
        }
    }
    // The text is cleaned only if a folder step changed it; otherwise the snapshot is returned as
    // is.
    return text != snapshot ? CleanPath(text, false) : snapshot;
}

Text ResolveRelativePaths(const Text& text, FunctionRef<Text(const Text&)> fullPath) {
    if (!HasRelativePart(text)) return text;
    // HasRelativePart returned true, so the text is not empty and front() is safe. A leading ','
    // or '|' marks a list whose items are resolved one by one.
    if ((text.front() == ',' || text.front() == '|') && SUB::Count(text) >= 1) {
        Text list = text;
        const int count = SUB::Count(text);
        for (int i = 0; i < count; ++i) {
            // Items are read from the updated list; SetItem replaces an item in place, so the
            // indices stay valid.
            const Text item = SUB::Item(list, i, "");
            if (HasRelativePart(item)) list = SUB::SetItem(list, i, fullPath(item));
        }
        return list;
    }
    return fullPath(text);
}

Text OriginPathOf(const Text& commandLine, const Text& ownExePath) {
    // at is 1-based, so the search for '=' starts at the switch. For /OriginExe="C:\a b\s.exe" /q,
    // the text between '=' and the '/' of "/q" is trimmed and then dequoted to C:\a b\s.exe.
    const size_t at = PosIgnoreCase("/OriginExe", commandLine);
    Text value;
    if (at != 0) {
        const size_t equals = commandLine.find('=', at - 1);
        if (equals != Text::npos) {
            const size_t slash = commandLine.find('/', equals + 1);
            value = Dequote(Trim(commandLine.substr(equals + 1, slash == Text::npos ? Text::npos : slash - equals - 1)),
                            '"', true, false);
        }
    }
    // A missing switch, a missing '=', or an empty value all fall back to the own path.
    if (value.empty()) value = ownExePath;
    return value;
}
