// Language strings: the table of language names and numbers and the user's
// language name, by which a package's language entry is chosen
// (package/PackTexts.h).
#pragma once

#include <cstdint>

#include "util/Text.h"

// Items "NAME = number", names padded with blanks to a common width.
extern const char kLanguageTable[];

// The name of the first table item that contains the number written with
// at least two digits; empty when none does.
Text LanguageNameOf(int64_t number);
// The primary language number of a locale identifier: its low 10 bits, or 9
// (English) when the identifier's low word is 0.
int PrimaryLanguageNumber(uint32_t localeId);
// LanguageNameOf the calling thread's primary language, taken once.
Text SystemLanguageName();
