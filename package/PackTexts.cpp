// The choice of a package's language entry and the texts read from it.
#include "package/PackTexts.h"

#include "text/VSUB.h"
#include "util/Numbers.h"

namespace {

// A field without a name is nobody's language.
Text EntryNamed(const Text& langTable, const Text& name) {
    // Names are compared after trimming, and the first match in table order wins, so a later field
    // that repeats a language name is never chosen.
    if (Trim(name).empty()) return Text();
    const int count = SUB::Count(langTable);
    for (int i = 0; i < count; ++i) {
        Text field = SUB::Item(langTable, i, "");
        if (!field.empty() && SameTextTrim(SUB::Item(field, 0, ""), name)) return field;
    }
    return Text();
}

}  // namespace

Text ChooseLanguageEntry(const Text& langTable, const Text& userLanguage) {
    Text entry = EntryNamed(langTable, userLanguage);
    if (entry.empty()) entry = EntryNamed(langTable, "English");
    // A table with exactly one field gives that field even when its name is neither the user's
    // language nor "English"; with two or more such fields nothing is picked and the "*" entry
    // results.
    if (entry.empty() && SUB::Count(langTable) == 1) entry = SUB::Item(langTable, 0, "");
    return entry.empty() ? Text("*") : entry;
}

Text EntryText(const Text& entry, const Text& key, const Text& dflt) {
    // An entry of one character or less, such as the "*" that ChooseLanguageEntry falls back to,
    // cannot hold a key, so the default comes back without parsing.
    if (entry.size() <= 1) return dflt;
    return SUB::Value(entry, key, dflt, Text());
}

Text TPackTexts::GetText(const char* key, const char* dflt) const { return EntryText(entry_, key, dflt); }

int TPackTexts::Charset() const { return static_cast<int>(ParseInt64Or(GetText("Charset", "0"), 0)); }

// A number too large for int is cut down by the cast and is not replaced by the default.
int TPackTexts::FontSize() const { return static_cast<int>(ParseInt64Or(GetText("FontSize", "8"), 8)); }

Text TPackTexts::FontName() const { return GetText("FontName", "Tahoma"); }
