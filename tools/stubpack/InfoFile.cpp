// INI reading and pin filling over the information file's lines.
#include "tools/stubpack/InfoFile.h"

#include <vector>

#include "util/Numbers.h"

namespace infofile {
namespace {

// One line with its end ("\n", "\r\n" or none for the last).
struct TLine {
    Text text;
    Text end;
};

// Splits so that JoinLines gives back the input byte for byte: "a\r\nb\n" becomes {"a","\r\n"} and
// {"b","\n"}. A final newline adds no empty line, and empty input gives no lines.
std::vector<TLine> SplitLines(const Text& ini) {
    std::vector<TLine> lines;
    size_t start = 0;
    while (start < ini.size()) {
        const size_t newline = ini.find('\n', start);
        const size_t stop = newline == Text::npos ? ini.size() : newline;
        // A CR ends a line only before its LF; a last line keeps a CR of its own.
        const size_t body = newline != Text::npos && stop > start && ini[stop - 1] == '\r' ? stop - 1 : stop;
        // The end is 2 bytes for CRLF, 1 for LF, and 0 for an unterminated last line.
        const size_t endLength = newline == Text::npos ? 0 : stop + 1 - body;
        lines.push_back({ini.substr(start, body - start), ini.substr(body, endLength)});
        start = stop + 1;
    }
    return lines;
}

Text JoinLines(const std::vector<TLine>& lines) {
    Text text;
    for (const TLine& line : lines) text += line.text + line.end;
    return text;
}

// The name of a "[name]" line; nullopt for any other line.
std::optional<Text> SectionName(const Text& line) {
    const Text trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] != '[') return std::nullopt;
    const size_t close = trimmed.find(']');
    // A "[name" without ']' takes the rest of the line, and anything after ']' is ignored.
    return Trim(trimmed.substr(1, close == Text::npos ? Text::npos : close - 1));
}

// Whether the line sets the key: "name=..." with the name ignoring case
// and blanks; a comment sets nothing.
bool SetsKey(const Text& line, const char* name) {
    const Text trimmed = Trim(line);
    const size_t equals = trimmed.find('=');
    // Only the first '=' splits, so a value may hold further '=' signs.
    return !trimmed.empty() && trimmed[0] != ';' && equals != Text::npos &&
           SameText(Trim(trimmed.substr(0, equals)), name);
}

// The index of each line's section (-1 before the first), and whether that
// section carries the key's section name.
std::vector<int> SectionsOf(const std::vector<TLine>& lines, const TAgentKey& key, std::vector<bool>& wanted) {
    std::vector<int> sections;
    int current = -1;
    for (const TLine& line : lines) {
        if (const std::optional<Text> name = SectionName(line.text)) {
            // Every section counts, wanted or not, so wanted has one entry per section line and is
            // indexed by these numbers.
            ++current;
            wanted.push_back(SameText(*name, key.section));
        }
        sections.push_back(current);
    }
    return sections;
}

Text LineEnd(const std::vector<TLine>& lines) {
    // New lines copy the first line's ending, falling back to CRLF for empty text or a lone
    // unterminated line.
    return lines.empty() || lines[0].end.empty() ? Text("\r\n") : lines[0].end;
}

}  // namespace

Text RawValue(const Text& ini, const TAgentKey& key) {
    const std::vector<TLine> lines = SplitLines(ini);
    std::vector<bool> wanted;
    const std::vector<int> sections = SectionsOf(lines, key, wanted);
    int first = -1;
    // Finds the first section whose name matches; later sections of the same name are never read.
    for (size_t s = 0; s < wanted.size() && first < 0; ++s) first = wanted[s] ? static_cast<int>(s) : -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (first < 0 || sections[i] != first || !SetsKey(lines[i].text, key.name)) continue;
        // The value is taken from the first matching key line, trimmed and dequoted; a missing key
        // also yields empty, the same as an empty value.
        return TrimDequote(lines[i].text.substr(lines[i].text.find('=') + 1), false);
    }
    return Text();
}

Text RemoveValue(const Text& ini, const TAgentKey& key) {
    const std::vector<TLine> lines = SplitLines(ini);
    std::vector<bool> wanted;
    const std::vector<int> sections = SectionsOf(lines, key, wanted);
    std::vector<TLine> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Unlike RawValue, every matching line in every section of that name is dropped, while
        // lines before the first section are always kept.
        const bool inWanted = sections[i] >= 0 && wanted[static_cast<size_t>(sections[i])];
        if (!(inWanted && SetsKey(lines[i].text, key.name))) kept.push_back(lines[i]);
    }
    return JoinLines(kept);
}

Text SetValue(const Text& ini, const TAgentKey& key, const Text& value) {
    // Removing first leaves exactly one line for the key after the insert.
    std::vector<TLine> lines = SplitLines(RemoveValue(ini, key));
    std::vector<bool> wanted;
    const std::vector<int> sections = SectionsOf(lines, key, wanted);
    const Text end = LineEnd(lines);
    const TLine added{Text(key.name) + "=" + value, end};
    // Behind the last line of the first wanted section that is not blank.
    int first = -1;
    for (size_t s = 0; s < wanted.size() && first < 0; ++s) first = wanted[s] ? static_cast<int>(s) : -1;
    size_t at = lines.size();
    for (size_t i = 0; i < lines.size() && first >= 0; ++i) {
        // For a header at 2, keys at 3 and 4 and a blank line at 5, at becomes 5, so trailing
        // blank lines stay after the new key; the header itself guarantees at is set.
        if (sections[i] == first && !Trim(lines[i].text).empty()) at = i + 1;
    }
    // Ends an unterminated last line so that an appended line does not join it.
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = end;
    if (first < 0) {
        // With no matching section, a new one is added at the end of the text.
        lines.push_back({"[" + Text(key.section) + "]", end});
        lines.push_back(added);
    } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added);
    }
    return JoinLines(lines);
}

Text WithPins(const Text& ini, const std::optional<TPin>& update, const std::optional<TPin>& inform) {
    struct {
        const std::optional<TPin>& pin;
        const TAgentKey& size;
        const TAgentKey& sha256;
    } files[] = {{update, agentkey::SizeOfUpdateFile, agentkey::SHA256OfUpdateFile},
                 {inform, agentkey::SizeOfInformFile, agentkey::SHA256OfInformFile}};
    Text text = ini;
    for (const auto& file : files) {
        // A missing pin clears both its size and its hash, so no stale half-pin stays behind.
        if (!file.pin) {
            text = RemoveValue(RemoveValue(text, file.size), file.sha256);
            continue;
        }
        text = SetValue(text, file.size, IntText(static_cast<int64_t>(file.pin->size)));
        text = SetValue(text, file.sha256, crypto::DigestHex(file.pin->sha256));
    }
    return text;
}

namespace {

TPublishedFile Published(const Text& ini, const TAgentKey& name, const TAgentKey& size, const TAgentKey& sha256) {
    TPublishedFile file;
    file.name = KeyText(name, RawValue(ini, name));
    const Text sizeText = RawValue(ini, size);
    // The size is parsed only when present; otherwise file.size keeps its default.
    if (!sizeText.empty()) file.size = KeyInt(size, sizeText);
    file.sha256Text = RawValue(ini, sha256);
    // The raw hash text is kept beside the parsed digest.
    file.sha256 = crypto::ParseDigestHex(file.sha256Text);
    return file;
}

}  // namespace

TPublishedFile UpdateFile(const Text& ini) {
    return Published(ini, agentkey::NameOfUpdateFile, agentkey::SizeOfUpdateFile, agentkey::SHA256OfUpdateFile);
}

TPublishedFile InformFile(const Text& ini) {
    return Published(ini, agentkey::NameOfInformFile, agentkey::SizeOfInformFile, agentkey::SHA256OfInformFile);
}

}  // namespace infofile
