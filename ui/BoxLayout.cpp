// The message box's layout arithmetic.
#include "ui/BoxLayout.h"

#include <algorithm>
#include <string>

namespace {

// WidenForBold tries widths from width + 0 up to width + 200 in steps of 10; it gives up after the
// 21st try.
constexpr int kMaxBoldTries = 21;

// A narrow text gets wider side margins. For example, a 150-pixel text gets 64 on each side, and a
// 300-pixel one gets 32.
int HorizontalMargin(int textWidth) { return textWidth < 200 ? 64 : 32; }
// A text lower than 39 pixels (about two lines) gets 45 pixels above and below; anything taller
// gets 32.
int VerticalMargin(int textHeight) { return textHeight < 39 ? 45 : 32; }

// Everything of the box's width but the text control.
int WidthAround(int textWidth, const FrameMetrics& frame) {
    // Example: textWidth 300 and frameX 4 give 54 + 2 * 32 + 2 * 4 = 126 pixels around the text.
    return kIconBand + 2 * HorizontalMargin(textWidth) + 2 * frame.frameX;
}

int HeightAround(int textHeight, const FrameMetrics& frame) {
    // The caption height is counted once; the frame is counted on both the top and the bottom.
    return kButtonBand + 2 * VerticalMargin(textHeight) + 2 * frame.frameY + frame.caption;
}

}  // namespace

int LineHeight(int charHeight, int externalLeading, const Text& faceName) {
    return charHeight + externalLeading + (SameTextTrim(faceName, "MS PGothic") ? 1 : 0);
}

BoxSize MeasuredTextSize(const Text& plain, FunctionRef<int(const Text&)> lineWidth, int lineHeight) {
    // An empty text is measured as one blank, so the control still gets one line's height.
    const Text text = plain.empty() ? Text(" ") : plain;
    int widest = 0;
    int height = 0;
    size_t start = 0;
    // The loop ends once start reaches the end, so a trailing CR LF adds no line. For "a\r\nb\r\n"
    // (size 6) it measures "a" and "b", then stops at start 6.
    while (start < text.size() || start == 0) {
        size_t end = text.find("\r\n", start);
        Text line = text.substr(start, end == Text::npos ? Text::npos : end - start);
        int width = lineWidth(line);
        widest = std::max(widest, width);
        // Each measured line is counted as wrapped at kTextCap. For example, a 1300-pixel line
        // takes 1300 / 600 + 1 = 3 line heights, and a line of exactly 600 takes 2.
        height += (width / kTextCap + 1) * lineHeight;
        if (end == Text::npos) break;
        start = end + 2;
    }
    // A widest line of 595 gives min(605, 600) = 600.
    return {std::min(widest + 10, kTextCap), height};
}

int WidenForBold(int width, int height, FunctionRef<BoxSize(int)> tryWidth) {
    int largest = width;
    for (int i = 0; i < kMaxBoldTries; ++i) {
        BoxSize requested = tryWidth(width + 10 * i);
        // The first width at which the control's requested height no longer exceeds the measured
        // height is kept, so plain text usually stops at i = 0.
        if (requested.height <= height) return width + 10 * i;
        largest = std::max(largest, requested.width);
    }
    // When no try fits, the result is the widest width the control asked for, plus 10. Because
    // largest starts at width, the result is at least width + 10.
    return largest + 10;
}

BoxSize FitTextToWorkArea(BoxSize text, const FrameMetrics& frame, BoxSize workArea) {
    BoxSize fitted = text;
    // The margin choice uses the unclipped width. Example: work area 1024, text 600, frameX 4
    // gives min(600, 1024 - 126) = 600. The result never drops below 1, even on a tiny work area.
    fitted.width = std::max(1, std::min(fitted.width, workArea.width - WidthAround(fitted.width, frame)));
    // SizeTextControl turns on the vertical scroll bar when this height comes out below the
    // measured one.
    fitted.height = std::max(1, std::min(fitted.height, workArea.height - HeightAround(fitted.height, frame)));
    return fitted;
}

BoxSize BoxOuterSize(BoxSize text, const FrameMetrics& frame) {
    // Only the width has a floor (kMinBoxWidth); the height follows the text.
    return {std::max(kMinBoxWidth, text.width + WidthAround(text.width, frame)),
            text.height + HeightAround(text.height, frame)};
}

BoxPlace TextControlPlace(BoxSize client, BoxSize text) {
    // The text is centred in the space right of the band. Example: client 400 and text 200 give
    // (400 - 54 - 200) / 2 + 54 = 127.
    int x = (client.width - kIconBand - text.width) / 2 + kIconBand;
    int y = (client.height - kButtonBand - text.height) / 2;
    return {x, y, text.width, client.height - y - 39};
}

BoxPlace ButtonPlace(BoxSize client, int index, int count) {
    // Buttons are spaced exactly kButtonWidth apart, so they touch. Example: cw 360 and count 3
    // put button 0 at 360 - 80 - 140 = 140, and button 2 at 280.
    int x = client.width - 80 - kButtonWidth * (count - 1 - index);
    // The top, 29 pixels above the bottom, lies in the button-face strip that Paint fills from ch
    // - 35.
    return {x, client.height - 29, kButtonWidth, kButtonHeight};
}

InformPlaces InformDialogPlaces(BoxSize client, bool withBand) {
    constexpr int kTextLeft = 3;
    constexpr int kInformButtonWidth = 160;
    constexpr int kInformButtonHeight = 25;
    constexpr int kButtonAboveBottom = 33;
    InformPlaces places{};
    places.bandTop = withBand ? client.height - kInformBand : client.height;
    places.text = BoxPlace{kTextLeft, 0, client.width - kTextLeft, places.bandTop};
    if (withBand) {
        places.button = BoxPlace{(client.width - kInformButtonWidth) / 2, client.height - kButtonAboveBottom,
                                 kInformButtonWidth, kInformButtonHeight};
    }
    return places;
}

BoxSize InformDialogSize(BoxSize requested, BoxSize screen) {
    // The least size is itself capped at the screen, so the screen always wins. Example: wanted
    // 50, least 200 and most 150 give max(50, 150) = 150.
    const auto side = [](int wanted, int least, int most) { return std::max(std::min(wanted, most), std::min(least, most)); };
    return BoxSize{side(requested.width, kInformSmallest.width, screen.width),
                   side(requested.height, kInformSmallest.height, screen.height)};
}

BoxPlace CentredOnScreen(BoxSize outer, BoxSize screen) {
    // An outer size larger than the screen gives a negative x or y.
    return BoxPlace{(screen.width - outer.width) / 2, (screen.height - outer.height) / 2, outer.width, outer.height};
}

bool IsOpenableWebAddress(const Text& address) {
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (address.size() > n && SameText(address.substr(0, n), scheme)) return true;
    }
    return false;
}
