// The message box's texts: markup, words, button sets, flags and keys.
#include "ui/BoxMarkup.h"

#include "text/VSUB.h"

// Button words separated by "|". The Word enum below names these entries in the same order.
const char kButtonWords[] = "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|";
// Title words in the order of the kinds that KindMessage passes: 0 error, 1 warning, 2 question.
const char kTitleWords[] = "|Error|Attention|Confirm|";

namespace {

enum Word { kOk, kCancel, kYes, kNo, kAbort, kRetry, kIgnore };
// These values equal the Windows dialog results (IDOK 1 through IDNO 7), so callers can compare
// them with IDYES or IDOK.
enum Result { kIdOk = 1, kIdCancel, kIdAbort, kIdRetry, kIdIgnore, kIdYes, kIdNo };

// Only a..z change, so the copy keeps the text's length and positions.
Text AsciiUpper(Text text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Removes n characters at the position from the text and its search copy.
void RemoveBoth(Text& text, Text& copy, size_t at, size_t n) {
    // Both strings lose the same span, so positions found in the upper-case copy stay valid in the
    // text.
    text.erase(at, n);
    copy.erase(at, n);
}

// The accelerator letter of a caption: after the first "&", else the first
// character; 0 when "&" is last or the caption is empty.
char AcceleratorOf(const Text& caption) {
    // Examples: "&Cancel" gives 'C', "OK" gives 'O', and "Ok&" gives 0.
    size_t amp = caption.find('&');
    if (amp == Text::npos) return caption.empty() ? 0 : caption[0];
    return amp + 1 < caption.size() ? caption[amp + 1] : 0;
}

}  // namespace

Text ExpandLineMarks(const Text& text) {
    // The C++ literal "\\\\n" is the three characters backslash, backslash, n; that sequence
    // becomes CR LF, and the same form with t becomes a tab.
    Text result = ReplaceAll(text, "\\\\n", "\r\n");
    result = ReplaceAll(result, "\\\\t", "\t");
    result = ReplaceTextIgnoreCase(result, "<P>", "\r\n", 0, 0);
    return ReplaceTextIgnoreCase(result, "<T>", "\t", 0, 0);
}

RenderedText RenderMarkup(const Text& text) {
    RenderedText rendered{ExpandLineMarks(text), {}};
    Text& plain = rendered.text;
    // TitledText starts its result with "<<b>". Dropping the first "<" leaves a "<b>" that the
    // loop below turns into bold.
    if (plain.compare(0, 4, "<<b>") == 0) plain.erase(0, 1);
    // The search runs in an upper-case copy, so "<b>" and "<B>" are both found at the same
    // positions.
    Text copy = AsciiUpper(plain);
    for (size_t open = copy.find("<B>"); open != Text::npos; open = copy.find("<B>")) {
        // Each open mark is removed before its close is searched for, so close is already a
        // position in the stripped text. Example: "a<b>bc</b>d" becomes "abcd" with the range {1,
        // 3} over "bc". Later removals lie after close, so earlier ranges keep their positions.
        RemoveBoth(plain, copy, open, 3);
        size_t close = copy.find("</B>");
        // An open mark with no close after it is removed without adding a range.
        if (close != Text::npos && close >= open) {
            RemoveBoth(plain, copy, close, 4);
            rendered.bold.push_back({open, close});
        }
    }
    // Close marks left over from the first loop are removed and bold nothing.
    for (size_t close = copy.find("</B>"); close != Text::npos; close = copy.find("</B>")) {
        RemoveBoth(plain, copy, close, 4);
    }
    return rendered;
}

std::vector<BoxButton> ButtonSet(uint32_t flags) {
    // The six sets follow the Windows button-set values MB_OK (0) through MB_RETRYCANCEL (5),
    // listed left to right. Any other value gives no buttons.
    switch (flags & boxflags::kButtonSetMask) {
        case 0: return {{kOk, kIdOk}};
        case 1: return {{kOk, kIdOk}, {kCancel, kIdCancel}};
        case 2: return {{kAbort, kIdAbort}, {kRetry, kIdRetry}, {kIgnore, kIdIgnore}};
        case 3: return {{kYes, kIdYes}, {kNo, kIdNo}, {kCancel, kIdCancel}};
        case 4: return {{kYes, kIdYes}, {kNo, kIdNo}};
        case 5: return {{kRetry, kIdRetry}, {kCancel, kIdCancel}};
        default: return {};
    }
}

Text ButtonCaption(const Text& buttonList, int word) { return SUB::Item(buttonList, word, ""); }

void DefaultBoxWords(Text& buttonList, Text& caption, int titleIndex) {
    // An empty list takes all seven default words; an empty caption takes the title word for
    // titleIndex.
    if (buttonList.empty()) buttonList = kButtonWords;
    if (caption.empty()) caption = SUB::Item(kTitleWords, titleIndex, "");
}

Text TitledText(const Text& caption, const Text& text) {
    // When Pos finds the caption in kTitleWords, the title is upper-cased. Example: caption
    // "Error" and text "x" give "<<b>ERROR</b><P><P>x<P>", a bold heading, a blank line, then the
    // text.
    Text title = Pos(caption, kTitleWords) > 0 ? UpperText(caption) : caption;
    return "<<b>" + title + "</b><P><P>" + text + "<P>";
}

// 177 and 178 are the Windows HEBREW_CHARSET and ARABIC_CHARSET values.
bool IsRightToLeftCharset(int charset) { return charset == 177 || charset == 178; }

uint32_t RichMessageFlags(uint32_t flags, int charset, uintptr_t owner) {
    if (IsRightToLeftCharset(charset)) flags |= boxflags::kRtlReading | boxflags::kRight;
    // Owner code 2 greys the Close command; MsgBoxShow acts on kNoClose.
    if (owner == 2) flags |= boxflags::kNoClose;
    return flags | boxflags::kModalTopmost;
}

int FocusedButtonNumber(int index, int count) {
    if (count <= 0) return 0;
    if (index < 0) index += count;
    // The index wraps in both directions. With count 3, -1 gives 2, -2 gives 1, and 3 gives 0.
    return ((index % count) + count) % count;
}

char KeyLetter(unsigned virtualKey) {
    if (virtualKey > 0xFF) return 0;
    // Letter keys have virtual key codes equal to the upper-case ASCII letters; a digit, an arrow
    // or any other key gives 0.
    char c = AsciiUpper(static_cast<char>(virtualKey));
    return c >= 'A' && c <= 'Z' ? c : 0;
}

int LetterKeyButton(const std::vector<Text>& captions, char letter) {
    int chosen = -1;
    for (size_t i = 0; i < captions.size(); ++i) {
        char accelerator = AcceleratorOf(captions[i]);
        // The loop does not stop at a match, so the last caption with that accelerator wins. With
        // "&Yes" and "&No", the letter 'n' gives 1.
        if (accelerator != 0 && accelerator == AsciiUpper(letter)) chosen = static_cast<int>(i);
    }
    return chosen;
}

int AltKeyButton(const std::vector<Text>& captions, char typed) {
    for (size_t i = 0; i < captions.size(); ++i) {
        const Text& caption = captions[i];
        // Only the second character is compared, which in an "&X" caption is the accelerator
        // letter. Unlike LetterKeyButton, the first match wins.
        if (caption.size() >= 2 && (caption[1] == typed || caption[1] == AsciiUpper(typed))) return static_cast<int>(i);
    }
    return -1;
}
