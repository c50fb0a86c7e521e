// The rich message box: every question, warning and error the program shows.
// A read-only RichEdit 1.0 control shows the marked-up text (ui/BoxMarkup.h)
// in the language's font and reading direction; the box paints its own band,
// icon and buttons, answers keys without Alt, may answer itself after a
// timeout, and runs its own modal loop. One box at a time.
#pragma once

#include <windows.h>

#include <cstdint>

#include "util/Text.h"

// The font of every box: face, size in points and character set.
struct TBoxFont {
    Text face = "Tahoma";
    int size = 8;
    int charset = DEFAULT_CHARSET;
};
// What the boxes of a process share: their font, and the registered
// "QueryCancelAutoPlay" message while the AutoPlay of an inserted disc is
// refused (0: not refused).
struct TBoxStyle {
    TBoxFont font;
    UINT autoPlayMessage = 0;
};

// The owner argument of the front ends: a bold title line in front of the
// text, none, or none and the Close command greyed. The parent is the
// active window.
enum class BoxOwner : uintptr_t { Titled = 0, Untitled = 1, NoClose = 2 };

// Shows one box modally and returns the result code of the chosen button
// (IDOK .. IDNO), or 0 when the box was closed otherwise. Timeout in
// milliseconds; 0 or less: none.
int MsgBoxShow(const TBoxStyle& style, HWND parent, const Text& text, const Text& caption, const Text& buttons,
               uint32_t flags, int timeout);

// The front ends. An empty button list means the default button words, an
// empty caption the title word of the kind; the character set decides only
// the reading direction (177, 178: right to left).
int RichMessage(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption, const Text& buttons,
                int charset, uint32_t flags, int timeout);
void ShowErrorMessage(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption,
                      const Text& buttons, int charset);
void ShowWarningMessage(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption,
                        const Text& buttons, int charset, int timeout);
bool AskYesNo(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption, const Text& buttons,
              int charset, int timeout);
bool AskOkCancel(const TBoxStyle& style, BoxOwner owner, const Text& text, const Text& caption, const Text& buttons,
                 int charset);

// On: the registered "QueryCancelAutoPlay" message is answered 1 (the
// inserted disc's AutoPlay is refused) by the boxes and the stub window.
void SetAutoPlayCancel(TBoxStyle& style, bool on);
