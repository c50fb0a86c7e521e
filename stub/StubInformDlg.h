// The inform dialog: a resizable window of class "VRichEditBox" that shows a
// publication's message in a read-only rich-edit control (formatted when the
// text is Rich Text, plain otherwise) and, when the publication names a web
// address, a band with one button that opens it.
#pragma once

#include <windows.h>

#include "util/Text.h"
#include "util/VDebug.h"

// Shows the message, or opens the web address at once when the message is
// empty; false when there is neither. Only "http://" and "https://"
// addresses are ever opened: the address comes from a downloaded file.
// Sizes in pixels (outer width and height of the dialog).
bool ShowInformDialog(TTrace& trace, HWND parent, const Text& caption, const Text& buttonText, int charset,
                      int fontSize, const Text& fontName, bool rightToLeft, int height, int width,
                      const Text& webAddress, const Text& message);

// Opens a web address with the shell's default action; anything that is not
// an "http://" or "https://" address is refused (traced) and not handed on.
bool OpenWebAddress(TTrace& out, const Text& address);
