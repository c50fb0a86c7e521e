// Language strings: the name table, the locale's language number, the choice
// of a language entry and the reading of its keys.
#include <gtest/gtest.h>

#include "package/PackTexts.h"
#include "text/SLangId.h"
#include "text/VSUB.h"

namespace {

// Per the cases, a number picks the first table item whose text contains its decimal digits, so 43
// finds "1043" of DUTCH(STANDARD); 0, 99 and negatives give "".
TEST(LanguageNameOf, FirstItemContainingTheTwoDigitNumber) {
    const struct {
        int64_t number;
        const char* name;
    } cases[] = {
        {9, "ENGLISH"}, {7, "GERMAN"}, {12, "FRENCH"},
        {26, "CROATIAN"},          // the first of the two items numbered 26
        {43, "DUTCH(STANDARD)"},   // "43" inside "1043"
        {52, "CHINESE(SIMPLIFIED)"}, {1, "ARABIC"}, {3098, "SERBIAN(CYRILIC)"},
        {0, ""}, {99, ""}, {-5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageNameOf(c.number), c.name) << c.number;
}

TEST(LanguageTable, HoldsFiftyOneItemsFromAfrikaansToSerbianCyrillic) {
    const Text table = kLanguageTable;
    EXPECT_EQ(SUB::Count(table), 51);
    // rfind with position 0 can only match at index 0, so this checks how the table starts.
    EXPECT_EQ(table.rfind("|AFRIKAANS    = 54|ALBANIAN     = 28|", 0), 0u);
    const Text end = "|SERBIAN(CYRILIC)     = 3098|";
    EXPECT_EQ(table.substr(table.size() - end.size()), end);
    for (int i = 0; i < 51; ++i) {
        Text item = SUB::Item(table, i, "");
        size_t equals = item.find("= ");
        // Every name is padded so that "= " falls at column 13 or 21.
        EXPECT_TRUE(equals == 13 || equals == 21) << item;
    }
}

// The low ten bits of a locale id give the language: 0x0C0C & 0x3FF = 0x00C = 12; when they are
// zero, as in 0x00010000 or 0, the result is 9.
TEST(PrimaryLanguageNumber, LowTenBitsOrEnglish) {
    EXPECT_EQ(PrimaryLanguageNumber(0x0407), 7);
    EXPECT_EQ(PrimaryLanguageNumber(0x0C0C), 12);
    EXPECT_EQ(PrimaryLanguageNumber(0x00010000), 9);  // zero low word
    EXPECT_EQ(PrimaryLanguageNumber(0), 9);
}

const Text kTable = "|#German#s0=Installation#Charset=0#|#English#s0=Setup#|#Hebrew#s0=x#Charset=177#|";

// The cases show the order: the entry whose name matches the user language after trimming and
// ignoring case, else English, else the one entry of a one-entry table, else "*"; an empty table,
// one with no entry, or one whose entry lacks its closing '|' also gives "*", and a nameless entry
// is passed over.
TEST(ChooseLanguageEntry, UserLanguageThenEnglishThenTheOnlyOneThenNone) {
    const struct {
        Text table;
        Text user;
        Text entry;
    } cases[] = {
        {kTable, "GERMAN", "#German#s0=Installation#Charset=0#"},
        {kTable, " hebrew ", "#Hebrew#s0=x#Charset=177#"},
        {kTable, "FRENCH", "#English#s0=Setup#"},
        {kTable, "", "#English#s0=Setup#"},  // numbers 0 and 99 have no name
        {"|#Thai#s0=T#|", "GERMAN", "#Thai#s0=T#"},
        {"|#Thai#s0=T#|#Lao#s0=L#|", "GERMAN", "*"},
        {Text(1, '\x02'), "ENGLISH", "*"},
        {"", "ENGLISH", "*"},
        {"|#English#s0=Setup", "ENGLISH", "*"},    // damaged: no closing delimiter
        {"|##s0=nameless#|#English#s0=E#|", "", "#English#s0=E#"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseLanguageEntry(c.table, c.user), c.entry) << c.table << " / " << c.user;
}

// Keys match whole and ignoring case, so "S01" finds "s01", and "s0" skips "s01" to find " s0 ";
// blanks around "=" and an "=" on the asked key are allowed, and the item "English", having no
// "=", is not a key.
TEST(EntryText, KeyMatchesWholeWithBlanksAroundEquals) {
    const Text entry = "|English|s01=eleven| s0 =Setup|Empty=|BtnText=*&OK*&Cancel*|";
    const struct {
        Text key;
        Text expected;
    } cases[] = {
        {"s0", "Setup"}, {"S01", "eleven"}, {"s0=", "Setup"}, {"Empty", ""},
        {"BtnText", "*&OK*&Cancel*"}, {"s1", "dflt"}, {"English", "dflt"},
    };
    for (const auto& c : cases) EXPECT_EQ(EntryText(entry, c.key, "dflt"), c.expected) << c.key;
    EXPECT_EQ(EntryText("*", "s0", "dflt"), "dflt");
    EXPECT_EQ(EntryText("", "s0", "dflt"), "dflt");
}

// Without a usable entry, every text falls back to its default and the font reads charset 0, size
// 8 and a fixed default name.
TEST(PackTexts, KeysAndFontSettingsOfTheChosenEntry) {
    const TPackTexts none(Text(1, '\x02'), "ENGLISH");
    EXPECT_EQ(none.GetText("s0", "Vesko Installation Suite"), "Vesko Installation Suite");
    EXPECT_EQ(none.Charset(), 0);
    EXPECT_EQ(none.FontSize(), 8);
    EXPECT_EQ(none.FontName(), "Tahoma");
    // Each object reads its own chosen entry: no choice of another package
    // (or an earlier one) lingers.
    const TPackTexts hebrew(kTable, "HEBREW");
    const TPackTexts german(kTable, "GERMAN");
    EXPECT_EQ(hebrew.GetText("s0", "d"), "x");
    EXPECT_EQ(hebrew.Charset(), 177);
    EXPECT_EQ(german.GetText("s0", "d"), "Installation");
    EXPECT_EQ(TPackTexts().GetText("s0", "d"), "d");
}

}  // namespace
