// The texts a package carries for its user: the entry of the user's language
// in the package's language table, chosen once, and the text keys read from
// that entry with the font settings of the language. The program chooses the
// entry of its own package at start-up and reads every text from it, those
// of a package it downloads included.
#pragma once

#include "util/Text.h"

// The entry of a language table to read texts from: the field whose name
// (its field 0) is userLanguage, else the "English" one, else the only
// field, else "*" (an entry that holds no keys).
Text ChooseLanguageEntry(const Text& langTable, const Text& userLanguage);
// The value of "key=value" in an entry (one blank allowed after the
// delimiter and before "="); a key present with an empty value gives "".
Text EntryText(const Text& entry, const Text& key, const Text& dflt);

class TPackTexts {
public:
    // No entry: every key gives its default.
    TPackTexts() = default;
    TPackTexts(const Text& langTable, const Text& userLanguage)
        : entry_(ChooseLanguageEntry(langTable, userLanguage)) {}

    // The key's value, its default when missing. Keys and defaults are the
    // program's literals: made into texts here, not at every call.
    Text GetText(const char* key, const char* dflt) const;
    int Charset() const;    // "Charset", 0 when not a number
    int FontSize() const;   // "FontSize" in points, 8 when not a number
    Text FontName() const;  // "FontName", "Tahoma"
    const Text& entry() const { return entry_; }

private:
    Text entry_ = "*";
};
