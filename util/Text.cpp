// Text routines shared by every module: trimming, searching, the one replace
// routine, quotes and the path-text helpers.
#include "util/Text.h"

#include <algorithm>
#include <cstring>

#include "util/Platform.h"

namespace {

// Every byte up to the space, tab, CR, LF and NUL among them, counts as blank; the unsigned cast
// keeps ANSI bytes of 128 and above from counting.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Index just past the last folder separator (0 when there is none).
size_t NameStart(const Text& path) {
    // The colon counts too, so "C:name" has the name "name".
    size_t at = path.find_last_of("\\/:");
    return at == Text::npos ? 0 : at + 1;
}

// Index of the dot of the name's last extension, npos when it has none.
size_t LastExtensionDot(const Text& path) {
    size_t dot = path.rfind('.');
    // A dot before the name belongs to a folder: "C:\a.b\file" has no extension.
    if (dot == Text::npos || dot < NameStart(path)) return Text::npos;
    return dot;
}

// A trailing backslash that is a character of its own, not the trail byte of
// a double-byte character.
bool EndsWithBackslash(const Text& path) {
    if (path.empty() || path.back() != '\\') return false;
    // In a double-byte code page a backslash byte can be the second half of a character; then the
    // byte before it is a lead byte.
    return path.size() < 2 || !IsLeadByte(path[path.size() - 2]);
}

// Turns a 0-based find result into a 1-based position, and npos into 0.
size_t ToPosition(size_t index) { return index == Text::npos ? 0 : index + 1; }

// Replaces occurrences first..last of old (see the header). Searching goes on
// from the end of each replacement, so an inserted text is never searched
// again and removals cannot join two halves into a new occurrence.
Text ReplaceIn(const Text& text, const Text& searched, const Text& oldSearched, const Text& newText,
               int last, int first) {
    // An empty old text would match at every position without moving on, so the text is returned
    // unchanged.
    if (oldSearched.empty()) return text;
    if (last <= 0) last = first;
    Text result;
    size_t from = 0;
    // With first = last = 0, last stays 0, the loop runs until no occurrence is left, and j >= 0
    // replaces each one; with first 2 and last 4, the second to the fourth are replaced.
    for (int j = 1; last <= 0 || j <= last; ++j) {
        size_t at = searched.find(oldSearched, from);
        if (at == Text::npos) break;
        result.append(text, from, at - from);
        if (j >= first) {
            result += newText;
        } else {
            // Occurrences before the first-th are copied as they stand in the original text, not
            // in the searched copy.
            result.append(text, at, oldSearched.size());
        }
        // Positions found in the searched copy index the original too, because both have the same
        // length.
        from = at + oldSearched.size();
    }
    result.append(text, from, Text::npos);
    return result;
}

}  // namespace

Text TrimLeft(const Text& text) {
    auto start = std::find_if_not(text.begin(), text.end(), IsBlankOrControl);
    return Text(start, text.end());
}

Text TrimRight(const Text& text) {
    auto end = std::find_if_not(text.rbegin(), text.rend(), IsBlankOrControl);
    return Text(text.begin(), end.base());
}

Text Trim(const Text& text) { return TrimLeft(TrimRight(text)); }

Text UpperText(const Text& text) { return platform::UpperText(text); }

bool SameText(const Text& a, const Text& b) {
    return a.size() == b.size() && UpperText(a) == UpperText(b);
}

bool SameText(const Text& a, const char* b) { return SameText(a, Text(b)); }

Text IfText(bool condition, const Text& a, const Text& b) { return condition ? a : b; }

Text TextBefore(const Text& text, const Text& separator, const Text& dflt) {
    // Pos is 1-based: "key=value" with "=" gives 4, so TextBefore takes the 3 characters "key" and
    // TextAfter starts at index 4, "value". An empty separator gives 0 and so the default.
    size_t at = Pos(separator, text);
    return at == 0 ? dflt : text.substr(0, at - 1);
}

Text TextAfter(const Text& text, const Text& separator, const Text& dflt) {
    size_t at = Pos(separator, text);
    return at == 0 ? dflt : text.substr(at - 1 + separator.size());
}

Text ReplaceChar(const Text& text, char from, char to) {
    Text result = text;
    std::replace(result.begin(), result.end(), from, to);
    return result;
}

Text Dequote(const Text& text, char quote, bool any, bool single) {
    // Without any, both ends must carry the quote. Without single, every quote at each end goes:
    // "" "a" "" gives a; with single, one per end goes.
    if (text.size() == 1 && text[0] == quote) return Text();
    if (text.size() < 2) return text;
    if (!any && !(text.front() == quote && text.back() == quote)) return text;
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == quote) {
        ++begin;
        if (single) break;
    }
    while (begin < end && text[end - 1] == quote) {
        --end;
        if (single) break;
    }
    return text.substr(begin, end - begin);
}

Text TrimDequote(const Text& text, bool any) { return Dequote(Trim(text), '"', any, false); }

Text ReverseText(const Text& text) { return Text(text.rbegin(), text.rend()); }

size_t Pos(const Text& sub, const Text& text) {
    return sub.empty() ? 0 : ToPosition(text.find(sub));
}

size_t LastPos(const Text& sub, const Text& text) {
    return sub.empty() ? 0 : ToPosition(text.rfind(sub));
}

size_t PosFromEnd(const Text& sub, const Text& text) {
    // Both reversed, so 1 means the text ends with sub: ".exe" in "a.EXE" gives 1.
    return PosIgnoreCase(ReverseText(sub), ReverseText(text));
}

size_t PosIgnoreCase(const Text& sub, const Text& text) { return Pos(UpperText(sub), UpperText(text)); }

size_t PosFrom(const Text& sub, const Text& text, size_t start, bool ignoreCase) {
    // Start is 1-based; 0 counts as 1, and a start past the text's end finds nothing.
    if (start <= 1) start = 1;
    if (sub.empty() || text.size() < start) return 0;
    if (ignoreCase) return ToPosition(UpperText(text).find(UpperText(sub), start - 1));
    return ToPosition(text.find(sub, start - 1));
}

bool EndsWith(const Text& sub, const Text& text, bool ignoreCase) {
    if (sub.empty() || sub.size() > text.size()) return false;
    Text tail = text.substr(text.size() - sub.size());
    return ignoreCase ? SameText(tail, sub) : tail == sub;
}

bool StartsWith(const Text& sub, const Text& text, bool ignoreCase) {
    if (sub.empty() || sub.size() > text.size()) return false;
    Text head = text.substr(0, sub.size());
    return ignoreCase ? SameText(head, sub) : head == sub;
}

bool EndsWith(const char* sub, const Text& text, bool ignoreCase) { return EndsWith(Text(sub), text, ignoreCase); }

bool StartsWith(const char* sub, const Text& text, bool ignoreCase) { return StartsWith(Text(sub), text, ignoreCase); }

bool SameTextTrim(const Text& a, const Text& b) { return SameText(Trim(a), Trim(b)); }

Text ReplaceText(const Text& text, const Text& oldText, const Text& newText, int last, int first) {
    return ReplaceIn(text, text, oldText, newText, last, first);
}

Text ReplaceAll(const Text& text, const char* oldText, const Text& newText) {
    return ReplaceText(text, oldText, newText, 0, 0);
}

Text ReplaceTextIgnoreCase(const Text& text, const Text& oldText, const Text& newText, int last,
                           int first) {
    Text searched = UpperText(text);
    // Positions in the upper-cased copy must line up with the original.
    if (searched.size() != text.size()) return text;
    // The old text is matched in upper case, but unmatched parts are copied from the original, so
    // they keep their case; the new text goes in as given.
    return ReplaceIn(text, searched, UpperText(oldText), newText, last, first);
}

bool IsLeadByte(char c) { return platform::IsLeadByte(static_cast<unsigned char>(c)); }

Text SetBackslash(const Text& path, bool withBackslash) {
    Text result = path;
    // The size guard leaves "\" and "\\" alone; "C:\" loses its backslash and, with withBackslash,
    // gets exactly one back.
    if (result.size() > 2 && EndsWithBackslash(result)) result.pop_back();
    // Exactly one trailing backslash: a short path such as "\" already has it.
    if (withBackslash && !EndsWithBackslash(result)) result += '\\';
    return result;
}

Text RemoveBackslash(const Text& path) {
    if (path == "\\") return Text();
    Text result = path;
    if (EndsWithBackslash(result)) result.pop_back();
    return result;
}

Text CleanPath(const Text& path, bool removeTrailingBackslash) {
    Text result = path;
    if (path.size() > 2) {
        // A quoted path keeps a pair right after a quote ("\\server inside
        // quotes); a backslash at both ends is no quote.
        bool quoted = path.front() == path.back() && path.front() != '\\';
        Text rest = path.substr(1);
        // Going from the end down, an erase never shifts pairs still to be looked at, so a run
        // collapses: "a\\\b" becomes "a\b". The pair at the very start of rest is left to the step
        // below.
        for (size_t i = rest.size(); i >= 3; --i) {
            char before = rest[i - 3];
            if (rest[i - 2] != '\\' || rest[i - 1] != '\\') continue;
            if (IsLeadByte(before) || (quoted && before == path.front())) continue;
            rest.erase(i - 1, 1);
        }
        // Unquoted, a doubled backslash right after the first character loses one; a UNC path
        // "\\server" keeps its pair, because its first backslash is not part of rest.
        if (!quoted && rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') rest.erase(0, 1);
        result = path.front() + rest;
    }
    return removeTrailingBackslash ? RemoveBackslash(result) : result;
}

Text FileNamePart(const Text& path) { return path.substr(NameStart(path)); }

Text FolderPart(const Text& path) { return path.substr(0, NameStart(path)); }

// "a.tar.gz" gives "a.tar.log"; with no extension the path is kept whole and the extension is
// appended.
Text ChangeFileExt(const Text& path, const Text& extension) {
    return path.substr(0, LastExtensionDot(path)) + extension;
}

Text FileBaseName(const Text& path, bool allExtensions) {
    Text name = FileNamePart(path);
    // "a.tar.gz" gives "a" with allExtensions and "a.tar" without; a name with no dot stays whole.
    size_t dot = allExtensions ? name.find('.') : name.rfind('.');
    return name.substr(0, dot);
}

bool SafeInBatchQuotes(const Text& original, const Text& converted) {
    static const char kSpecial[] = "\"&|<>^%()!";
    if (converted.size() != original.size() || converted.find('"') != Text::npos) return false;
    for (size_t i = 0; i < converted.size(); ++i) {
        const char c = converted[i];
        // Only a character the conversion changed is tested, so a special character already in the
        // original passes; a changed-to NUL passes too.
        if (c != original[i] && c != '\0' && std::strchr(kSpecial, c) != nullptr) return false;
    }
    return true;
}

bool IsInsideFolder(const Text& path, const Text& folder) {
    const Text base = RemoveBackslash(folder);
    if (base.empty()) return false;
    const Text inner = RemoveBackslash(path);
    // The backslash added to the folder keeps "C:\dir" from taking in "C:\dir2\x". An empty folder
    // contains nothing.
    return SameText(inner, base) || StartsWith(base + "\\", inner, true);
}
